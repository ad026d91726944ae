#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace zantrel {

// Wraps a UI callback so that a failure nobody handles ends only that callback: nothing
// is shown and the window stays usable. Exceptions must never unwind through the toolkit.
template <class F>
std::function<void()> guarded(F action) {
    return [action = std::move(action)]() mutable {
        try {
            action();
        } catch (const std::exception&) {
            // Deliberately silent: the action's completed steps stay in force.
        }
    };
}

}  // namespace zantrel
