#include "desktop/platform/locations.hpp"

#include <cstdlib>

#include "lang/lang.hpp"

#ifdef _WIN32
#include <string>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace zantrel {

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path env_path(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? fs::path(value) : fs::path();
}

fs::path home_dir() {
    return env_path(L"USERPROFILE");
}
#else
// HOME when it is set (an empty value counts as unset: it would make every per-user path
// relative to whatever the working folder is); otherwise the password database's entry for this
// user.
fs::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return fs::path(found->pw_dir);
    return fs::path();
}
#endif

struct Locations {
    fs::path app_dir;
    fs::path settings;
    fs::path pictures;

    void compute() {
        const fs::path home = home_dir();
        const fs::path id(APP_ID);
#if defined(_WIN32)
        app_dir = env_path(L"APPDATA") / id;
#elif defined(__APPLE__)
        app_dir = home / "Library" / "Application Support" / id;
#else
        app_dir = home / ".config" / id;
#endif
        settings = app_dir / "settings.json";
        pictures = home / "Pictures";
    }
};

Locations& locations() {
    static Locations loc = [] {
        Locations l;
        l.compute();
        return l;
    }();
    return loc;
}

}  // namespace

const fs::path& APP_DIR() {
    return locations().app_dir;
}
const fs::path& SETTINGS() {
    return locations().settings;
}
const fs::path& PICTURES() {
    return locations().pictures;
}

fs::path desktop_dir() {
#ifdef _WIN32
    return env_path(L"USERPROFILE") / "Desktop";
#else
    return home_dir() / "Desktop";
#endif
}

void reload_locations() {
    locations().compute();
}

}  // namespace zantrel
