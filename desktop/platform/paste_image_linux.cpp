// Paste on the Linux desktops: the session's clipboard and keystroke programs.
#include "desktop/platform/paste.hpp"

namespace zantrel {

bool paste_image(const std::filesystem::path& path, std::uintptr_t owner_window) {
    // The keystroke would go into the application itself, while the phone is told "pasted".
    if (own_window_in_front(owner_window)) return false;
    return _paste_linux(path);
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t) {
    return _copy_linux(path);
}

// The other systems' ways answer "not pasted" here.
bool _paste_mac(const std::filesystem::path&, std::chrono::milliseconds) {
    return false;
}

bool copy_image_to_clipboard(const std::filesystem::path&, std::uintptr_t) {
    return false;
}

}  // namespace zantrel
