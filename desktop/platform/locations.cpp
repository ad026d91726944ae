/*
 * Keeps the settings and pictures paths in one shared object, filled on first use, while the
 * desktop paths are worked out at every call.
 */
#include "desktop/platform/locations.hpp"

#include "desktop/platform/locations_system.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace {

namespace fs = std::filesystem;

struct Locations {
    fs::path app_dir;
    fs::path settings;
    fs::path pictures;

    void compute() {
        const fs::path home = home_dir();
        app_dir = settings_root(home) / fs::path(APP_ID);
        // Built from app_dir, so it has to come after it.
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
    return system_desktop_dir(home_dir());
}

fs::path home_desktop_dir() {
    return home_dir() / "Desktop";
}

void reload_locations() {
    // Overwrites the shared object in place, so references handed out earlier stay valid and show
    // the new paths; no other thread may be reading them meanwhile.
    locations().compute();
}

}  // namespace zantrel
