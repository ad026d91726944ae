// The settings folders on macOS.
#include "desktop/platform/locations_system.hpp"

namespace zantrel {

std::filesystem::path settings_root(const std::filesystem::path& home) {
    return home / "Library" / "Application Support";
}

}  // namespace zantrel
