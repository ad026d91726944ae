// Paste on macOS: the general pasteboard, then System Events' keystroke.
#include "desktop/platform/paste_mac.hpp"
#include "base/failures.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "desktop/platform/process.hpp"

namespace zantrel {

PasteResult _paste_mac(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    try {
        return paste_mac_steps(
            system_mac_pasteboard(), system_process_runner(),
            [&] { return decode_clipboard_png(path); }, limit);
    } catch (const DecodeFailed&) {
        // The helper couldn't make the PNG: the photo, or a limit it ran into.
        return PasteResult::because(PasteReason::photo_unreadable);
    } catch (const OsError&) {
        // The steps answer for osascript themselves: this is the stored photo's opening.
        return PasteResult::because(PasteReason::photo_unreadable);
    }
}

PasteResult paste_image(const std::filesystem::path& path, std::uintptr_t) {
    return _paste_mac(path);
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t) {
    try {
        return copy_mac_steps(system_mac_pasteboard(), [&] { return decode_clipboard_png(path); });
    } catch (const DecodeFailed&) {
        return false;
    } catch (const OsError&) {
        return false;
    }
}

// The pasteboard takes the photo whatever window is in front; the keystroke goes to it.
void note_own_window_active(bool) {}

}  // namespace zantrel
