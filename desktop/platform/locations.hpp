#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace zantrel {

// The per-user settings folder, e.g. ~/.config/Zantrel on Linux. Computed once per run.
const std::filesystem::path& APP_DIR();
// APP_DIR / "settings.json".
const std::filesystem::path& SETTINGS();
// The user's Pictures folder (home / "Pictures"); the default photo folder lies inside it.
const std::filesystem::path& PICTURES();
// The user's desktop folder as the system names it (the XDG user-dirs file on Linux, the
// shell's known folder on Windows, where a backup service may have moved it), computed anew
// at each call; neither created nor checked.
std::filesystem::path desktop_dir();
// home / "Desktop": where earlier versions looked for the desktop, whatever the system names.
std::filesystem::path home_desktop_dir();

// Application ids of earlier versions, which named their folders after them.
inline constexpr std::array<std::string_view, 2> LEGACY_IDS{"Borrafin", "Tellomark"};

// Computes the three fixed locations again from the current environment.
void reload_locations();

}  // namespace zantrel
