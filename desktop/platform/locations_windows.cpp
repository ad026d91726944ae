// The folders Windows names: from the environment the system sets for each user.
#include <cstdlib>

#include "desktop/platform/locations_system.hpp"

namespace zantrel {

namespace fs = std::filesystem;

namespace {

fs::path env_path(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? fs::path(value) : fs::path();
}

}  // namespace

fs::path home_dir() {
    return env_path(L"USERPROFILE");
}

fs::path settings_root(const fs::path&) {
    return env_path(L"APPDATA");
}

}  // namespace zantrel
