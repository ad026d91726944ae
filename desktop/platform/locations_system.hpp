#pragma once

// The folders each system names, one implementation per system (locations_windows.cpp,
// locations_posix.cpp with locations_linux.cpp or locations_mac.cpp).

#include <filesystem>

namespace zantrel {

// The user's home folder; empty when the system can't tell.
std::filesystem::path home_dir();

// The folder that holds the per-user settings folders of applications.
std::filesystem::path settings_root(const std::filesystem::path& home);

// The desktop folder that the user's desktop shows, as the system names it (redirected or
// localised); home/Desktop where the system names none.
std::filesystem::path system_desktop_dir(const std::filesystem::path& home);

}  // namespace zantrel
