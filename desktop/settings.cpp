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
#include "base/path_text.hpp"
#include "desktop/platform/locations.hpp"
#include "lang/lang.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zantrel {

namespace {

namespace fs = std::filesystem;

// Decodes one UTF-8 sequence at `i`, strictly: no overlong forms, no encoded surrogates,
// nothing above U+10FFFF. Advances `i` past it on success.
bool next_code_point(std::string_view s, std::size_t& i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned lead = byte(i);
    int extra = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        ++i;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (s.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

bool valid_utf8(std::string_view s) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();)
        if (!next_code_point(s, i, cp)) return false;
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A member value as far as the settings need it: its kind, and the text or flag it holds.
struct JsonValue {
    enum Kind { OTHER, STRING, BOOLEAN, OBJECT } kind = OTHER;
    std::string text;
    bool flag = false;
    std::map<std::string, JsonValue, std::less<>> members;  // top-level object only
};

// A strict reader of RFC 8259 JSON text (already checked to be valid UTF-8). Nested values
// are checked and dropped; only the top level's members are kept, the last of a repeated
// name winning.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    std::optional<JsonValue> document() {
        JsonValue v;
        skip_space();
        if (!value(v, 0)) return std::nullopt;
        skip_space();
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    static constexpr int MAX_DEPTH = 256;

    void skip_space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > start;
    }

    bool value(JsonValue& v, int depth) {
        if (depth > MAX_DEPTH || i_ >= s_.size()) return false;
        switch (s_[i_]) {
            case '{':
                return object(v, depth);
            case '[':
                return array(depth);
            case '"':
                v.kind = JsonValue::STRING;
                return string(v.text);
            case 't':
                v.kind = JsonValue::BOOLEAN, v.flag = true;
                return literal("true");
            case 'f':
                v.kind = JsonValue::BOOLEAN, v.flag = false;
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    bool number() {
        eat('-');
        if (!eat('0') && !digits()) return false;
        if (eat('.') && !digits()) return false;
        if (eat('e') || eat('E')) {
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }

    bool hex4(char32_t& out) {
        if (s_.size() - i_ < 4) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            out = (out << 4) | static_cast<char32_t>(d);
        }
        return true;
    }

    bool string(std::string& out) {
        ++i_;  // the opening quotation mark
        for (;;) {
            if (i_ >= s_.size()) return false;
            const char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            static constexpr std::string_view FROM = "\"\\/bfnrt", TO = "\"\\/\b\f\n\r\t";
            if (auto k = FROM.find(e); k != std::string_view::npos) {
                out += TO[k];
                continue;
            }
            char32_t cp = 0;
            if (e != 'u' || !hex4(cp)) return false;
            // A character outside the basic plane comes as a surrogate pair; a lone half is
            // no character at all and makes the text unusable.
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                char32_t low = 0;
                if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(out, cp);
        }
    }

    bool array(int depth) {
        ++i_;
        skip_space();
        if (eat(']')) return true;
        for (;;) {
            JsonValue ignored;
            skip_space();
            if (!value(ignored, depth + 1)) return false;
            skip_space();
            if (eat(']')) return true;
            if (!eat(',')) return false;
        }
    }

    bool object(JsonValue& v, int depth) {
        ++i_;
        v.kind = JsonValue::OBJECT;
        skip_space();
        if (eat('}')) return true;
        for (;;) {
            skip_space();
            std::string name;
            if (i_ >= s_.size() || s_[i_] != '"' || !string(name)) return false;
            skip_space();
            if (!eat(':')) return false;
            skip_space();
            JsonValue member;
            if (!value(member, depth + 1)) return false;
            if (depth == 0) {
                member.members.clear();
                v.members.insert_or_assign(std::move(name), std::move(member));
            }
            skip_space();
            if (eat('}')) return true;
            if (!eat(',')) return false;
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// A JSON string literal holding `text` in ASCII alone.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    const auto escape_unit = [&](char32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(unit >> shift) & 0xF];
    };
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        if (!next_code_point(text, i, cp)) {
            cp = 0xFFFD;  // a stray byte can't be written as a character
            ++i;
        }
        static constexpr std::string_view FROM = "\"\\\b\f\n\r\t", TO = "\"\\bfnrt";
        if (auto k = FROM.find(static_cast<char>(cp)); cp < 0x80 && k != std::string_view::npos) {
            out += '\\';
            out += TO[k];
        } else if (cp >= 0x20 && cp <= 0x7E) {
            out += static_cast<char>(cp);
        } else if (cp > 0xFFFF) {
            escape_unit(0xD800 + ((cp - 0x10000) >> 10));
            escape_unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            escape_unit(cp);
        }
    }
    out += '"';
}

#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

// The path's text in the platform's normal form: repeated separators and "." components
// dropped, no trailing separator, "\" as the separator on Windows.
std::string normal_text(const fs::path& p) {
    std::string text = path_text(p);
    const char sep = WINDOWS ? '\\' : '/';
    if (WINDOWS)
        for (char& c : text)
            if (c == '/') c = '\\';
    std::string prefix;  // drive, UNC share or root, kept as it stands
    std::size_t i = 0;
    if (WINDOWS && text.size() >= 2 && text[1] == ':') prefix = text.substr(0, 2), i = 2;
    if (WINDOWS && i == 0 && text.starts_with("\\\\")) {
        prefix = "\\\\";
        i = 2;
    } else if (i < text.size() && text[i] == sep) {
        prefix += sep;
    }
    std::string out;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find(sep, i), text.size());
        const std::string_view part = std::string_view(text).substr(i, end - i);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += sep;
            out += part;
        }
        i = end + 1;
    }
    if (prefix.empty() && out.empty()) return ".";
    return prefix + out;
}

bool same_path(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    // Windows matches file names without regard to case for every letter, "É" and "é"
    // included, not only for ASCII ones.
    const std::wstring x = text_path(normal_text(a)).wstring();
    const std::wstring y = text_path(normal_text(b)).wstring();
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
#else
    return normal_text(a) == normal_text(b);
#endif
}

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
std::map<std::string, JsonValue, std::less<>> read_settings_object() {
    std::optional<std::string> data = read_file(SETTINGS());
    if (!data) return {};
    std::string_view text = *data;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!valid_utf8(text)) return {};
    std::optional<JsonValue> doc = JsonReader(text).document();
    if (!doc || doc->kind != JsonValue::OBJECT) return {};
    const auto is_string = [&](std::string_view key) {
        auto it = doc->members.find(key);
        return it != doc->members.end() && it->second.kind == JsonValue::STRING;
    };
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
        const unsigned long group = std::stoul(hex.substr(i, 6), nullptr, 16);
        for (int shift = 18; shift >= 0; shift -= 6) token += ALPHABET[(group >> shift) & 0x3F];
    }
    return token;
}

void migrate_settings() {
    std::error_code ec;
    for (std::string_view id : LEGACY_IDS) {
        const fs::path legacy = APP_DIR().parent_path() / text_path(id);
        if (!fs::exists(fs::symlink_status(APP_DIR(), ec)) && fs::is_directory(legacy, ec))
            fs::rename(legacy, APP_DIR(), ec);
    }
    for (const char8_t* name : {u8"T\u00E8llo Mark.lnk", u8"B\u00F2rra Fin.lnk"}) {
        const fs::path shortcut = desktop_dir() / fs::path(name);
        if (!fs::is_directory(fs::symlink_status(shortcut, ec))) fs::remove(shortcut, ec);
    }
}

fs::path migrate_folder(const fs::path& folder) {
    const fs::path p = text_path(normal_text(folder));
    if (!p.has_filename()) return folder;
    const std::string name = path_text(p.filename());
    bool legacy = false;
    for (std::string_view id : LEGACY_IDS) legacy = legacy || name == id;
    if (!legacy || !same_path(p.parent_path(), PICTURES())) return folder;
    std::error_code ec;
    const fs::path target = PICTURES() / text_path(APP_ID);
    if (!fs::is_directory(p, ec) || fs::exists(fs::symlink_status(target, ec))) return folder;
    fs::rename(p, target, ec);
    return ec ? folder : target;
}

Settings load_settings() {
    const auto members = read_settings_object();
    const auto text = [&](std::string_view key) -> std::string {
        auto it = members.find(key);
        return it != members.end() && it->second.kind == JsonValue::STRING ? it->second.text
                                                                           : std::string();
    };
    Settings s;
    s.token = text("token");
    if (s.token.empty()) s.token = new_token();
    std::string folder = text("folder");
    if (folder.empty()) folder = path_text(PICTURES() / text_path(APP_ID));
    s.folder = normal_text(migrate_folder(text_path(folder)));
    const std::string lang = text("lang");
    s.lang = lang == "vi" || lang == "en" ? lang : "vi";
    // Only a JSON boolean counts; any other value is read as if the member were absent.
    if (auto it = members.find(std::string_view("auto"));
        it != members.end() && it->second.kind == JsonValue::BOOLEAN)
        s.auto_paste = it->second.flag;
    return s;
}

std::string settings_text(const Settings& s) {
    std::string out = "{\"token\": ";
    append_json_string(out, s.token);
    out += ", \"folder\": ";
    append_json_string(out, s.folder);
    out += s.auto_paste ? ", \"auto\": true, \"lang\": " : ", \"auto\": false, \"lang\": ";
    append_json_string(out, s.lang);
    out += '}';
    return out;
}

void write_settings(const Settings& s) {
    std::error_code ec;
    fs::create_directories(APP_DIR(), ec);
    if (ec) throw OsError(ec.message());
    write_file_atomic(SETTINGS(), settings_text(s), {.temp_prefix = ".settings-", .mode = 0600});
}

}  // namespace zantrel
