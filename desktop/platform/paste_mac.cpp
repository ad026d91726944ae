// Paste on macOS: the general pasteboard, then System Events' keystroke.
#include "desktop/platform/paste_mac.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "desktop/platform/process.hpp"

namespace zantrel {

bool _paste_mac(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    return paste_mac_steps(
        system_mac_pasteboard(), system_process_runner(),
        [&] { return decode_clipboard_png(path); }, limit);
}

bool paste_image(const std::filesystem::path& path, std::uintptr_t) {
    return _paste_mac(path);
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t) {
    return copy_mac_steps(system_mac_pasteboard(), [&] { return decode_clipboard_png(path); });
}

// The pasteboard takes the photo whatever window is in front; the keystroke goes to it.
void note_own_window_active(bool) {}

}  // namespace zantrel
