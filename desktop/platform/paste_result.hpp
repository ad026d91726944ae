#pragma once

#include <string>
#include <utility>

namespace zantrel {

// Why a photo was or wasn't pasted. The phone is told only whether it was; the window's
// status line says why not, in the window's language, naming the tool and what to install.
enum class PasteReason {
    pasted,             // the clipboard took the photo and the keystroke was sent
    auto_paste_off,     // the user switched auto-paste off (set by the controller)
    own_window,         // the application's own window is in front: the keys would go there
    tool_missing,       // `tool` isn't installed; `package` is what to install
    tool_failed,        // `tool` ran and failed, or was still running at its limit
    keystroke_refused,  // the desktop refused to let us press keys (a declined consent dialog)
    photo_unreadable,   // the stored photo could not be decoded for the clipboard
};

struct PasteResult {
    PasteReason reason = PasteReason::tool_failed;
    // The program or desktop service concerned ("xdotool", "wl-copy", "remote desktop
    // portal"), and the package that provides it where there is one ("xdotool",
    // "wl-clipboard"); both empty when they don't apply.
    std::string tool;
    std::string package;

    bool pasted() const { return reason == PasteReason::pasted; }
    static PasteResult ok() { return {PasteReason::pasted, {}, {}}; }
    static PasteResult because(PasteReason why, std::string tool = {}, std::string package = {}) {
        return {why, std::move(tool), std::move(package)};
    }
};

}  // namespace zantrel
