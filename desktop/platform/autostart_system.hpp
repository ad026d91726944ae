#pragma once

// What start at sign-in needs from each system, one implementation per system
// (autostart_linux.cpp, autostart_mac.cpp, autostart_windows.cpp).

#include <filesystem>
#include <string>

#include "desktop/platform/autostart.hpp"

namespace zantrel {

// The running program's file as the system reports it; empty when it can't tell.
std::filesystem::path own_executable();

// The content of the entry file (macOS and Linux).
std::string autostart_entry_text(const Launcher& command);

}  // namespace zantrel
