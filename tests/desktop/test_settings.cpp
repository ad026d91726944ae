/*
 * Runs texts through the settings loader and writer and compares the resulting file with an
 * expected text, byte by byte. The fixture gets its temporary home from TempHome, so SETTINGS()
 * and APP_DIR() lie inside it and a test can delete or damage them at will. A table drives the
 * main test: each input is stored, loaded, written back and loaded again. The other tests cover
 * character escapes, file permissions, failed writes, an unreadable file and the making of tokens.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/failures.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/settings.hpp"
#include "test_settings_home.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;

// Accepts exactly 32 characters out of letters, digits, "-" and "_". The cast is needed because
// std::isalnum has undefined behaviour for a negative char.
bool is_token(const std::string& t) {
    if (t.size() != 32) return false;
    for (char c : t)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty text is found at every position and the loop
// would not end.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

class SettingsFile : public testing::TempHome {
protected:
    // Loads the settings from `input` (no file when absent) and writes them back.
    std::string round_trip(const std::optional<std::string>& input) {
        // With no input the file stays absent, which is a different case from an input of "" that
        // makes an empty file.
        if (input) write_all(SETTINGS(), *input);
        loaded_ = load_settings();
        write_settings(loaded_);
        return read_all(SETTINGS());
    }

    // Built from home_ and not from PICTURES(), so the expected folder does not depend on the code
    // being tested.
    std::string default_folder() const { return (home_ / "Pictures" / "Zantrel").string(); }

    // Kept after round_trip() because a fresh token is random: the test must read it here to
    // complete the expected text.
    Settings loaded_;
};

struct Case {
    const char* name;
    // std::nullopt means no settings file at all.
    std::optional<std::string> input;
    // "@NEW@" stands for a freshly made token, "@DEFAULT@" for the default photo folder.
    std::string expected;
};

// Must stay above CASES: objects in one source file are initialised from top to bottom, and CASES
// copies this text.
const std::string DEFAULTS =
    R"({"token": "@NEW@", "folder": "@DEFAULT@", "auto": true, "lang": "vi"})";

// The rows show two kinds of repair. Text that is not valid JSON, or a token or folder that is
// missing or not text, gives the defaults for everything. An empty token or folder, or an unusable
// "auto" or "lang", is replaced alone: "auto": 0 with "lang": "en" is written as true and "en". In
// the C++ literals a hex escape takes in every hex digit that follows, which is why the "a" after
// \xA7 is written as \x61.
const Case CASES[] = {
    {"no file", std::nullopt, DEFAULTS},
    {"our own output", R"({"token": "abc", "folder": "/data/photos", "auto": false, "lang": "en"})",
     R"({"token": "abc", "folder": "/data/photos", "auto": false, "lang": "en"})"},
    {"byte-order mark",
     "\xEF\xBB\xBF{\"token\":\"abc\",\"folder\":\"/p\",\"auto\":false,\"lang\":\"en\"}",
     R"({"token": "abc", "folder": "/p", "auto": false, "lang": "en"})"},
    {"folder a number", R"({"token": "abc", "folder": 5, "auto": false, "lang": "en"})", DEFAULTS},
    {"token missing", R"({"folder": "/p", "auto": false, "lang": "en"})", DEFAULTS},
    {"token null", R"({"token": null, "folder": "/p", "auto": false, "lang": "en"})", DEFAULTS},
    {"empty token", R"({"token": "", "folder": "/p", "auto": false, "lang": "en"})",
     R"({"token": "@NEW@", "folder": "/p", "auto": false, "lang": "en"})"},
    {"empty folder", R"({"token": "abc", "folder": "", "auto": false, "lang": "en"})",
     R"({"token": "abc", "folder": "@DEFAULT@", "auto": false, "lang": "en"})"},
    {"lang in capitals", R"({"token": "t", "folder": "/p", "lang": "EN"})",
     R"({"token": "t", "folder": "/p", "auto": true, "lang": "vi"})"},
    {"other lang", R"({"token": "t", "folder": "/p", "auto": false, "lang": "fr"})",
     R"({"token": "t", "folder": "/p", "auto": false, "lang": "vi"})"},
    {"lang not text", R"({"token": "t", "folder": "/p", "lang": ["en"]})",
     R"({"token": "t", "folder": "/p", "auto": true, "lang": "vi"})"},
    {"auto not boolean", R"({"token": "t", "folder": "/p", "auto": 0, "lang": "en"})",
     R"({"token": "t", "folder": "/p", "auto": true, "lang": "en"})"},
    {"array", R"(["token", "abc"])", DEFAULTS},
    {"not JSON", "token=abc\nfolder=/p\n", DEFAULTS},
    {"empty file", "", DEFAULTS},
    {"trailing comma", R"({"token": "t", "folder": "/p",})", DEFAULTS},
    {"text after the object", R"({"token": "t", "folder": "/p"} x)", DEFAULTS},
    {"NaN", R"({"token": "t", "folder": "/p", "n": NaN})", DEFAULTS},
    {"single quotes", R"({'token': 't', 'folder': '/p'})", DEFAULTS},
    {"raw control character", "{\"token\": \"a\tb\", \"folder\": \"/p\"}", DEFAULTS},
    {"invalid UTF-8", "{\"token\": \"t\", \"folder\": \"/p\xC3\"}", DEFAULTS},
    {"overlong UTF-8", "{\"token\": \"t\", \"folder\": \"/\xC0\xAF\"}", DEFAULTS},
    // A lone half of a surrogate pair is replaced in its member alone; the rest is kept.
    {"lone high surrogate escape",
     R"({"token": "t", "folder": "/p\ud800", "auto": false, "lang": "en"})",
     R"({"token": "t", "folder": "/p\ufffd", "auto": false, "lang": "en"})"},
    {"lone low surrogate escape", R"({"token": "t\uDC00x", "folder": "/p", "auto": false})",
     R"({"token": "t\ufffdx", "folder": "/p", "auto": false, "lang": "vi"})"},
    {"high surrogate before another escape",
     R"({"token": "t", "folder": "/\ud800\u0041\ud83d\ud83d\udcf7"})",
     R"({"token": "t", "folder": "/\ufffdA\ufffd\ud83d\udcf7", "auto": true, "lang": "vi"})"},
    {"high surrogate before a short escape",
     R"({"token": "t", "folder": "/\ud800\n", "lang": "en"})",
     R"({"token": "t", "folder": "/\ufffd\n", "auto": true, "lang": "en"})"},
    {"extra members and nesting",
     R"( {"v": 2, "token": "t", "x": {"a": [1, -2.5e+3, {"b": null}]}, "folder": "/p", "auto": false} )",
     R"({"token": "t", "folder": "/p", "auto": false, "lang": "vi"})"},
    {"repeated member, last wins", R"({"token": "a", "token": "b", "folder": "/p"})",
     R"({"token": "b", "folder": "/p", "auto": true, "lang": "vi"})"},
    {"any token text", R"({"token": "a \"b\"/c", "folder": "/p"})",
     R"({"token": "a \"b\"/c", "folder": "/p", "auto": true, "lang": "vi"})"},
    {"folder in normal form", R"({"token": "t", "folder": "/data//photos/./x/"})",
     R"({"token": "t", "folder": "/data/photos/x", "auto": true, "lang": "vi"})"},
    {"relative folder", R"({"token": "t", "folder": "./photos"})",
     R"({"token": "t", "folder": "photos", "auto": true, "lang": "vi"})"},
    {"Vietnamese folder",
     "{\"token\": \"t\", \"folder\": \"/\xE1\xBA\xA2nh c\xE1\xBB\xA7\x61 t\xC3\xB4i\"}",
     R"({"token": "t", "folder": "/\u1ea2nh c\u1ee7a t\u00f4i", "auto": true, "lang": "vi"})"},
    {"escaped Vietnamese folder", R"({"token": "t", "folder": "/\u1EA2nh c\u1ee7a t\u00f4i"})",
     R"({"token": "t", "folder": "/\u1ea2nh c\u1ee7a t\u00f4i", "auto": true, "lang": "vi"})"},
    {"character beyond the basic plane", "{\"token\": \"t\", \"folder\": \"/\xF0\x9F\x93\xB7\"}",
     R"({"token": "t", "folder": "/\ud83d\udcf7", "auto": true, "lang": "vi"})"},
    {"escaped surrogate pair", R"({"token": "t", "folder": "/\uD83D\uDCF7"})",
     R"({"token": "t", "folder": "/\ud83d\udcf7", "auto": true, "lang": "vi"})"},
    {"characters that need escapes",
     R"({"token": "\"\\\b\f\n\r\t\u0001\u007f\u00a0", "folder": "/a\\b"})",
     R"({"token": "\"\\\b\f\n\r\t\u0001\u007f\u00a0", "folder": "/a\\b", "auto": true, "lang": "vi"})"},
};

// Takes each row through load, write and a second load.
TEST_F(SettingsFile, EachInputIsWrittenBackByteForByte) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row wrote; otherwise "no file" would find a file left from an
        // earlier run of the loop.
        fs::remove_all(APP_DIR());
        const std::string written = round_trip(c.input);
        std::string expected = c.expected;
        replace_all(expected, "@DEFAULT@", default_folder());
        // A new token can't be known beforehand, so its form is checked first and its value then
        // goes into the expected text. Rows without the mark compare the token literally.
        if (expected.find("@NEW@") != std::string::npos) {
            EXPECT_TRUE(is_token(loaded_.token)) << loaded_.token;
            replace_all(expected, "@NEW@", loaded_.token);
        }
        EXPECT_EQ(written, expected);
        EXPECT_EQ(written, settings_text(loaded_));
        // What was written reads back as the same values.
        const Settings again = load_settings();
        // For rows with a new token this also shows that the token was stored, since a second load
        // that made another one would differ.
        EXPECT_EQ(again.token, loaded_.token);
        EXPECT_EQ(again.folder, loaded_.folder);
        EXPECT_EQ(again.auto_paste, loaded_.auto_paste);
        EXPECT_EQ(again.lang, loaded_.lang);
    }
}

TEST_F(SettingsFile, VietnameseAndWideCharactersReadBackAsTheSameText) {
    // The values are given by position: token, folder, auto_paste, lang.
    Settings s{"t", "/\xE1\xBA\xA2nh/\xF0\x9F\x93\xB7 \xC4\x91\xC6\xB0\xE1\xBB\x9Dng", false, "en"};
    write_settings(s);
    const std::string text = read_all(SETTINGS());
    // Bytes of UTF-8 beyond ASCII fail here whether char is signed (they are negative, below 0x20)
    // or unsigned (above 0x7E). A line break fails too, so the file must be a single line.
    for (char c : text) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << text;
    EXPECT_EQ(load_settings().folder, s.folder);
}

TEST_F(SettingsFile, IsOwnerOnlyAndReplacedInOnePiece) {
    // The old file starts with mode 0644, so writing into it without changing its mode would leave
    // it readable by others and fail the check below.
    write_all(SETTINGS(), "old");
    ::chmod(SETTINGS().c_str(), 0644);
    write_settings({"t", "/p", true, "vi"});
    struct stat st {};
    ASSERT_EQ(::stat(SETTINGS().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits: 0100600 & 07777 is 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(APP_DIR())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, CreatesTheFolderAndReportsAFailedWrite) {
    // SetUp() makes the home folder alone, so this write has to create the settings folder first.
    write_settings({"t", "/p", true, "vi"});
    EXPECT_TRUE(fs::is_regular_file(SETTINGS()));
    fs::remove_all(APP_DIR());
    // With a plain file at that path the folder can't be created, and the failure must reach the
    // caller as OsError.
    write_all(APP_DIR(), "a file where the folder belongs");
    EXPECT_THROW(write_settings({"t", "/p", true, "vi"}), OsError);
}

TEST_F(SettingsFile, UnreadableFileGivesTheDefaults) {
    // The path exists but can't be read as a file; loading must still return usable values and not
    // throw.
    fs::create_directories(SETTINGS());  // a folder in the file's place
    const Settings s = load_settings();
    EXPECT_TRUE(is_token(s.token));
    EXPECT_EQ(s.folder, default_folder());
    EXPECT_TRUE(s.auto_paste);
    EXPECT_EQ(s.lang, "vi");
}

TEST(NewToken, IsThirtyTwoUrlSafeCharactersAndFreshEachTime) {
    const std::string a = new_token(), b = new_token();
    EXPECT_TRUE(is_token(a)) << a;
    EXPECT_TRUE(is_token(b)) << b;
    // Two equal tokens would mean a fixed or repeated source, as a chance match is out of the
    // question at this length.
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zantrel
