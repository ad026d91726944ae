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

// Windows PowerShell in the system folder (GetSystemDirectoryW, then
// WindowsPowerShell\v1.0\powershell.exe); elsewhere, where it is never run, the bare name.
std::filesystem::path powershell_program();

// Makes the Windows shell link `link` through PowerShell (make_windows_link with the system's
// process runner). Built on every system, like make_windows_link, for its tests.
std::filesystem::path make_shell_link(const std::filesystem::path& link);

}  // namespace zantrel
