#pragma once

#include <functional>

#include "desktop/settings.hpp"

namespace zantrel {

// The settings file as the running application keeps it: put in place at the start, read
// once, then written whole, on the UI thread, after every change of a stored value.
class SettingsStore {
public:
    // `current` gives the values in force at the moment they are written. Making the store
    // moves an earlier version's settings into place, so it comes before anything that can
    // create the settings folder.
    explicit SettingsStore(std::function<Settings()> current);

    // The stored values, or the defaults for whatever is missing or unreadable.
    Settings load() const;
    // Writes the values in force. Throws OsError.
    void save() const;
    // The write at the end of the start-up: a failure leaves the values in force for this
    // run, and the next change of one writes them again.
    void save_at_start() const;

private:
    std::function<Settings()> current_;
};

}  // namespace zantrel
