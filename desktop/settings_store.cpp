#include "desktop/settings_store.hpp"

#include <utility>

#include "base/failures.hpp"

namespace zantrel {

SettingsStore::SettingsStore(std::function<Settings()> current) : current_(std::move(current)) {
    migrate_settings();
}

Settings SettingsStore::load() const {
    return load_settings();
}

void SettingsStore::save() const {
    write_settings(current_());
}

void SettingsStore::save_at_start() const {
    try {
        save();
    } catch (const OsError&) {
        // The values stay in force for this run; the next change of one writes them again.
    }
}

}  // namespace zantrel
