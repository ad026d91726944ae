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
// True when the keystroke was sent. `owner_hwnd` is the application's main window: on
// Windows the native window that owns the clipboard while it is open, on Linux the X window
// id; 0 for none. Where the application's own window is in front, nothing is copied or typed
// and the answer is false (Windows, and Linux where the display tells). On Windows and macOS a
// photo that can't be opened or decoded throws OsError or InvalidPhotoError before the clipboard is
// touched; on other systems every failure answers false. Runs on the calling thread; call it under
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

// Whether one of the application's own windows is the active one, so that a paste keystroke
// would land in the application itself. On X11 the active window (from the window manager,
// or the window with the keyboard focus where no window manager says) is compared with
// `owner_window`, the X window id of the application's main window, and its process id with
// this process's (which covers the application's dialogs). On Wayland no program can learn
// which other window is active, but the compositor tells an application whether one of its
// own windows has the keyboard focus: that, as note_own_window_active recorded it, decides
// there, and on an X display that can't be asked.
bool own_window_in_front(std::uintptr_t owner_window);

// Called on the UI thread whenever the application's windows gain or lose the keyboard
// focus; the paste on a handler thread reads it (Wayland).
void note_own_window_active(bool active);

// The two programs of a Linux paste, each as program followed by its words.
struct LinuxPasteTools {
    std::vector<std::string> clipboard;
    std::vector<std::string> keystroke;
};

// Wayland when `session_type` lower-cased is "wayland", X11 otherwise.
LinuxPasteTools linux_paste_tools(const std::string& session_type);

}  // namespace zantrel
