#pragma once

// What the desktop shortcut needs from each system, one implementation per system
// (shortcut_linux.cpp, shortcut_mac.cpp, shortcut_windows.cpp).

#include <filesystem>
#include <string>

#include "desktop/platform/autostart.hpp"

namespace zantrel {

// The shortcut's file name when none is given.
std::string default_shortcut_name();

// The shortcut file's content (Linux and macOS): a script or entry that runs `command`.
std::string shortcut_file_text(const Launcher& command);

}  // namespace zantrel
