// The folders Windows names: from the environment the system sets for each user, and the
// desktop from the shell, which knows where a backup service or a policy moved it.
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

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

fs::path system_desktop_dir(const fs::path& home) {
    PWSTR found = nullptr;
    fs::path desktop;
    // KF_FLAG_DONT_VERIFY: the folder is named, never created by asking.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY, nullptr, &found)) &&
        found != nullptr && *found != L'\0')
        desktop = fs::path(found);
    CoTaskMemFree(found);
    return desktop.empty() ? home / "Desktop" : desktop;
}

}  // namespace zantrel
