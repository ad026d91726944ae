/*
 * Loads, repairs and writes the settings file, and carries folders kept under a legacy id over to
 * the current one. Loading parses the file into a map of members and then settles each value on
 * its own, putting a default where one is absent or unusable. Writing goes the other way: the four
 * values become one JSON object that replaces the file. Migration has to run before the first
 * write, because writing creates APP_DIR and an existing APP_DIR stops the move.
 */
#include "desktop/settings.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "base/json_reader.hpp"
#include "base/json_text.hpp"
#include "base/path_text.hpp"
#include "base/utf8.hpp"
#include "desktop/platform/locations.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace {

namespace fs = std::filesystem;

// Every failure gives the same empty result, so the caller can't tell a missing file from an
// unreadable one. An empty file is a success with empty text.
std::optional<std::string> read_file(const fs::path& p) {
    try {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) return std::nullopt;
        return data;
    } catch (const std::exception&) {  // e.g. a folder in the file's place
        return std::nullopt;
    }
}

// The parsed settings object, or an empty one whatever went wrong.
std::map<std::string, JsonNode, std::less<>> read_settings_object() {
    std::optional<std::string> data = read_file(SETTINGS());
    if (!data) return {};
    std::string_view text = *data;
    // A leading UTF-8 byte order mark is dropped before the text is parsed as JSON.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!valid_utf8(text)) return {};
    std::optional<JsonNode> doc = read_json(text);
    if (!doc || doc->kind != JsonNode::OBJECT) return {};
    const auto is_string = [&](std::string_view key) {
        auto it = doc->members.find(key);
        return it != doc->members.end() && it->second.kind == JsonNode::STRING;
    };
    // Token and folder must both be strings, or the whole object is dropped, a valid language or
    // auto-paste choice included. Empty strings pass here and are replaced in load_settings.
    if (!is_string("token") || !is_string("folder")) return {};
    return std::move(doc->members);
}

}  // namespace

std::string new_token() {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const std::string hex = random_hex(24);
    std::string token;
    // Three bytes (six hexadecimal digits) make four characters.
    for (std::size_t i = 0; i < hex.size(); i += 6) {
        // Each six-bit group picks one character, highest bits first: "fb0041" splits into 62, 48,
        // 1 and 1, which gives "-wBB".
        const unsigned long group = std::stoul(hex.substr(i, 6), nullptr, 16);
        for (int shift = 18; shift >= 0; shift -= 6) token += ALPHABET[(group >> shift) & 0x3F];
    }
    return token;
}

void migrate_settings() {
    std::error_code ec;
    // The first legacy folder moved wins: APP_DIR then exists and the later ids are skipped. Even
    // a dangling link at APP_DIR counts as existing, since the link itself is examined.
    for (std::string_view id : LEGACY_IDS) {
        const fs::path legacy = APP_DIR().parent_path() / text_path(id);
        if (!fs::exists(fs::symlink_status(APP_DIR(), ec)) && fs::is_directory(legacy, ec))
            fs::rename(legacy, APP_DIR(), ec);
    }
    // Earlier versions put their shortcuts in home/Desktop even where the system names another
    // desktop folder; both places are cleared.
    std::vector<fs::path> desks{desktop_dir()};
    if (!same_path(home_desktop_dir(), desks.front())) desks.push_back(home_desktop_dir());
    for (const char8_t* name : {u8"T\u00E8llo Mark.lnk", u8"B\u00F2rra Fin.lnk"}) {
        for (const fs::path& desk : desks) {
            const fs::path shortcut = desk / fs::path(name);
            // A real folder of that name is left alone, as remove would delete an empty one. A
            // link is removed itself, never its target.
            if (!fs::is_directory(fs::symlink_status(shortcut, ec))) fs::remove(shortcut, ec);
        }
    }
}

fs::path migrate_folder(const fs::path& folder) {
    const fs::path p = text_path(normal_path_text(folder));
    if (!p.has_filename()) return folder;
    const std::string name = path_text(p.filename());
    bool legacy = false;
    for (std::string_view id : LEGACY_IDS) legacy = legacy || name == id;
    if (!legacy || !same_path(p.parent_path(), PICTURES())) return folder;
    std::error_code ec;
    const fs::path target = PICTURES() / text_path(APP_ID);
    // The target is checked first because a POSIX rename can silently replace an empty folder.
    if (!fs::is_directory(p, ec) || fs::exists(fs::symlink_status(target, ec))) return folder;
    fs::rename(p, target, ec);
    // After a failed rename the photos are still under the old path, so that path stays in use.
    return ec ? folder : target;
}

// Loading can rename the photo folder on disk through migrate_folder. A token made here exists
// only in the result, so it must be saved or the next load makes a different one.
Settings load_settings() {
    const auto members = read_settings_object();
    const auto text = [&](std::string_view key) -> std::string {
        auto it = members.find(key);
        return it != members.end() && it->second.kind == JsonNode::STRING ? it->second.text
                                                                          : std::string();
    };
    Settings s;
    s.token = text("token");
    if (s.token.empty()) s.token = new_token();
    std::string folder = text("folder");
    if (folder.empty()) folder = path_text(PICTURES() / text_path(APP_ID));
    s.folder = normal_path_text(migrate_folder(text_path(folder)));
    const std::string lang = text("lang");
    // Any language but the two known ones, "fr" for instance, becomes "vi".
    s.lang = lang == "vi" || lang == "en" ? lang : "vi";
    // Only a JSON boolean counts; any other value is read as if the member were absent.
    if (auto it = members.find(std::string_view("auto"));
        it != members.end() && it->second.kind == JsonNode::BOOLEAN)
        s.auto_paste = it->second.flag;
    return s;
}

std::string settings_text(const Settings& s) {
    std::string out = "{\"token\": ";
    append_json_string(out, s.token, JsonCharset::ASCII);
    out += ", \"folder\": ";
    append_json_string(out, s.folder, JsonCharset::ASCII);
    out += s.auto_paste ? ", \"auto\": true, \"lang\": " : ", \"auto\": false, \"lang\": ";
    append_json_string(out, s.lang, JsonCharset::ASCII);
    out += '}';
    return out;
}

void write_settings(const Settings& s) {
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(APP_DIR(), ec);
    if (ec) throw OsError(ec.message());
    write_file_atomic(SETTINGS(), settings_text(s),
                      {.temp_prefix = ".settings-", .mode = 0600, .sync = true});
}

}  // namespace zantrel
