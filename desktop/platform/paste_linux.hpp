#pragma once

// The Linux desktops' paste: the session's clipboard and keystroke programs
// (paste_linux.cpp).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/platform/paste.hpp"

namespace zantrel {

// The Linux clipboard step: PNG through the session's clipboard tool. "Pasted" here means
// that the clipboard took the photo.
PasteResult _copy_linux(const std::filesystem::path& path,
                        std::chrono::milliseconds limit = PASTE_TOOL_LIMIT);

// The Linux path: PNG through the session's clipboard tool, then its keystroke tool. A photo
// that can't be read runs no tool; a tool that can't be started is missing, one that ends
// with a non-zero status or is still running at `limit` failed, each with its package.
PasteResult _paste_linux(const std::filesystem::path& path,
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

// The two programs of a Linux paste, each as program followed by its words.
struct LinuxPasteTools {
    std::vector<std::string> clipboard;
    std::vector<std::string> keystroke;
};

// The Debian package that provides the program (wl-copy comes in wl-clipboard).
std::string linux_tool_package(const std::string& program);

// Wayland when `session_type` lower-cased is "wayland", X11 otherwise.
LinuxPasteTools linux_paste_tools(const std::string& session_type);

}  // namespace zantrel
