#include "desktop/platform/wayland_keys.hpp"

#include <optional>

namespace zantrel {

namespace {

// How much a reason tells the user, when no route worked.
int weight(const PasteResult& result) {
    switch (result.reason) {
        case PasteReason::keystroke_refused:
            return 3;
        case PasteReason::tool_failed:
            return 2;
        case PasteReason::tool_missing:
            return result.package.empty() ? 0 : 1;
        default:
            return 0;
    }
}

}  // namespace

KeystrokeChooser::KeystrokeChooser(std::vector<std::unique_ptr<KeystrokeRoute>> routes)
    : routes_(std::move(routes)), chosen_(routes_.size()) {}

PasteResult KeystrokeChooser::press(std::chrono::milliseconds limit) {
    MutexLock lock(mutex_);
    std::vector<std::size_t> order;
    if (chosen_ < routes_.size()) order.push_back(chosen_);
    for (std::size_t i = 0; i < routes_.size(); ++i)
        if (i != chosen_) order.push_back(i);
    // Among reasons that tell as much, the one of the route tried first in the usual order.
    std::optional<PasteResult> best;
    std::size_t best_index = routes_.size();
    for (const std::size_t i : order) {
        PasteResult result = routes_[i]->press(limit);
        if (result.pasted()) {
            chosen_ = i;
            return result;
        }
        if (i == chosen_) chosen_ = routes_.size();
        if (!best || weight(result) > weight(*best) ||
            (weight(result) == weight(*best) && i < best_index)) {
            best = std::move(result);
            best_index = i;
        }
    }
    if (!best) return PasteResult::because(PasteReason::tool_missing);
    return *best;
}

}  // namespace zantrel
