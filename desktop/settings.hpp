#pragma once

#include <filesystem>
#include <string>

namespace zantrel {

// The four stored values. `folder` is the photo folder's text as the entry shows it.
struct Settings {
    std::string token;
    std::string folder;
    bool auto_paste = true;
    std::string lang = "vi";
};

// A new pairing token: 24 bytes from the system's secure source in URL-safe Base64
// (32 characters of letters, digits, "-" and "_").
std::string new_token();

// Moves a settings folder of an earlier version into place when APP_DIR doesn't exist yet,
// and deletes the desktop shortcuts that earlier versions made. Failures are ignored.
void migrate_settings();

// The photo folder to use for `folder`: a folder of an earlier version directly inside
// Pictures is renamed to the default photo folder (when that doesn't exist yet) and the new
// path returned; any other folder comes back unchanged.
std::filesystem::path migrate_folder(const std::filesystem::path& folder);

// Reads SETTINGS. Never throws: whatever is missing, unreadable or malformed gives way to
// the defaults (a new token, the default photo folder, auto-paste on, Vietnamese).
Settings load_settings();

// The settings file's content: one line of ASCII-only JSON.
std::string settings_text(const Settings& s);

// Creates APP_DIR when missing and replaces SETTINGS in one write, readable by its owner
// alone. Throws OsError.
void write_settings(const Settings& s);

}  // namespace zantrel
