// Paste on macOS: the general pasteboard, then System Events' keystroke.
#include "desktop/platform/paste.hpp"
#include "desktop/platform/paste_steps.hpp"
#include "desktop/platform/process.hpp"
#include "imaging/clipboard_png.hpp"

namespace zantrel {

bool _paste_mac(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    return paste_mac_steps(
        system_mac_pasteboard(), system_process_runner(), [&] { return clipboard_png_file(path); },
        limit);
}

bool paste_image(const std::filesystem::path& path, std::uintptr_t) {
    return _paste_mac(path);
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t) {
    return copy_mac_steps(system_mac_pasteboard(), [&] { return clipboard_png_file(path); });
}

// The Windows way answers "not pasted" here.
bool copy_image_to_clipboard(const std::filesystem::path&, std::uintptr_t) {
    return false;
}

}  // namespace zantrel
