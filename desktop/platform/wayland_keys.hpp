#pragma once

// Ctrl+V on Wayland, where no single way works everywhere: the desktop portal on GNOME and
// KDE, the virtual-keyboard protocol (wtype) on wlroots compositors, ydotool's service where
// the user set it up. Plain C++, so the choice runs in tests with stand-in routes.

#include <chrono>
#include <memory>
#include <vector>

#include "base/thread_annotations.hpp"
#include "desktop/platform/paste_result.hpp"

namespace zantrel {

// One way of pressing Ctrl+V.
class KeystrokeRoute {
public:
    virtual ~KeystrokeRoute() = default;
    // tool_missing where this way isn't offered here (an empty `package` when nothing can be
    // installed to offer it), tool_failed or keystroke_refused where it is and didn't work.
    virtual PasteResult press(std::chrono::milliseconds limit) = 0;
};

// Tries the routes in their order; the first that works is used from then on, for the rest
// of the run, until it fails. When none works, the answer is the reason that says most to
// the user: a refusal, then a failure, then the first missing tool that can be installed.
class KeystrokeChooser {
public:
    explicit KeystrokeChooser(std::vector<std::unique_ptr<KeystrokeRoute>> routes);
    PasteResult press(std::chrono::milliseconds limit);

private:
    std::vector<std::unique_ptr<KeystrokeRoute>> routes_;
    Mutex mutex_;
    // The index of the route that worked last; routes_.size() for none.
    std::size_t chosen_ GUARDED_BY(mutex_);
};

// Linux: Ctrl+V in a Wayland session, through the session's chooser of the three routes. Call
// it right after the clipboard step: on GNOME it first gives the focus time to come back
// from wl-copy's surface.
PasteResult press_wayland_paste_keys(std::chrono::milliseconds limit);

}  // namespace zantrel
