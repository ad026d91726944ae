#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zantrel {

// How long each clipboard or keystroke program may run before it is ended.
inline constexpr std::chrono::milliseconds PASTE_TOOL_LIMIT{15000};

// Puts the stored photo on the clipboard and sends the paste keystroke to the active window.
// True when the keystroke was sent. `owner_hwnd` (Windows only) is the native window that
// owns the clipboard while it is open; 0 for none. On Windows and macOS a photo that can't
// be opened or decoded throws OsError or InvalidPhotoError before the clipboard is touched;
// on other systems every failure answers false. Runs on the calling thread; call it under
// the paste lock.
bool paste_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd = 0);

// Puts the stored photo on the clipboard as paste_image does (upright, without alpha) and
// sends no keystroke: the photo is there for the user to paste where they like. True when
// the clipboard took it; failures as for paste_image. Call it under the paste lock, so that
// it never lands between another photo's copy and its keystroke.
bool copy_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd = 0);

// The Windows clipboard step: the photo as a packed DIB (CF_DIB). Elsewhere: false at once.
bool copy_image_to_clipboard(const std::filesystem::path& path, std::uintptr_t owner_hwnd = 0);

// The macOS path: PNG on the general pasteboard, then Cmd+V typed by System Events.
bool _paste_mac(const std::filesystem::path& path,
                std::chrono::milliseconds limit = PASTE_TOOL_LIMIT);

// The Linux clipboard step: PNG through the session's clipboard tool.
bool _copy_linux(const std::filesystem::path& path,
                 std::chrono::milliseconds limit = PASTE_TOOL_LIMIT);

// The Linux path: PNG through the session's clipboard tool, then its keystroke tool.
bool _paste_linux(const std::filesystem::path& path,
                  std::chrono::milliseconds limit = PASTE_TOOL_LIMIT);

// The two programs of a Linux paste, each as program followed by its words.
struct LinuxPasteTools {
    std::vector<std::string> clipboard;
    std::vector<std::string> keystroke;
};

// Wayland when `session_type` lower-cased is "wayland", X11 otherwise.
LinuxPasteTools linux_paste_tools(const std::string& session_type);

}  // namespace zantrel
