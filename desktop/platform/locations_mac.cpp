// The settings and desktop folders on macOS.
#include "desktop/platform/locations_system.hpp"

namespace zantrel {

std::filesystem::path settings_root(const std::filesystem::path& home) {
    return home / "Library" / "Application Support";
}

// The Finder's Desktop keeps its English name on disk in every language.
std::filesystem::path system_desktop_dir(const std::filesystem::path& home) {
    return home / "Desktop";
}

}  // namespace zantrel
