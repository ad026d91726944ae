// The settings folders on freedesktop.org systems.
#include "desktop/platform/locations_system.hpp"

namespace zantrel {

std::filesystem::path settings_root(const std::filesystem::path& home) {
    return home / ".config";
}

}  // namespace zantrel
