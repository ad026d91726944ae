/*
 * Checks the JSON string writer first against a table of exact literals, then by reading its
 * output back. Both tests call `written()`, which also checks that the writer appends to its
 * output. The round trip passes each literal through `read_back()`, so writer and reader must
 * agree on the escapes in both charsets. Text that isn't UTF-8 is copied as it stands in the UTF-8
 * form, so only its ASCII form is read back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"
#include "base/json_text.hpp"
#include "base/utf8.hpp"

namespace zantrel {
namespace {

using namespace std::string_view_literals;

// The output starts non-empty, so a writer that assigned instead of appending would fail here; the
// four characters of "kept" are then cut off.
std::string written(std::string_view text, JsonCharset charset) {
    std::string out = "kept";
    append_json_string(out, text, charset);
    EXPECT_TRUE(out.starts_with("kept")) << "what was in front must stay";
    return out.substr(4);
}

bool all_printable_ascii(std::string_view text) {
    // Bytes from 0x80 up fail whether `char` is signed or not: they are negative and below 0x20,
    // or above 0x7E.
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

struct Case {
    std::string_view text;
    std::string_view utf8;
    std::string_view ascii;
};

// Above U+FFFF the ASCII form is a surrogate pair: U+1F4F7 less 0x10000 is 0xF4F7, whose upper
// bits 0x3D give d83d and lower ten bits 0xF7 give dcf7.
constexpr Case CASES[] = {
    {"", R"("")", R"("")"},
    {"plain / text", R"("plain / text")", R"("plain / text")"},
    {"\"\\", R"("\"\\")", R"("\"\\")"},
    {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
    {"\0\x01\x1F"sv, R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
    {"\x7F", "\"\x7F\"", R"("\u007f")"},
    {"C:\\Users\\An", R"("C:\\Users\\An")", R"("C:\\Users\\An")"},
    {"\xC3\xA9", "\"\xC3\xA9\"", R"("\u00e9")"},
    {"\xE1\xBA\xA2nh", "\"\xE1\xBA\xA2nh\"", R"("\u1ea2nh")"},
    {"\xEF\xBF\xBF", "\"\xEF\xBF\xBF\"", R"("\uffff")"},
    {"\xF0\x9F\x93\xB7", "\"\xF0\x9F\x93\xB7\"", R"("\ud83d\udcf7")"},
    {"\xF0\x90\x80\x80", "\"\xF0\x90\x80\x80\"", R"("\ud800\udc00")"},
    {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\"", R"("\udbff\udfff")"},
    {"\xE2\x80\xA8", "\"\xE2\x80\xA8\"", R"("\u2028")"},
    // What isn't UTF-8 can't be written as ASCII: each byte of it becomes U+FFFD.
    {"a\xFFz", "\"a\xFFz\"", R"("a\ufffdz")"},
    {"\xC0\xAF", "\"\xC0\xAF\"", R"("\ufffd\ufffd")"},
    {"\xED\xA0\x80", "\"\xED\xA0\x80\"", R"("\ufffd\ufffd\ufffd")"},
    {"\xF4\x90\x80\x80", "\"\xF4\x90\x80\x80\"", R"("\ufffd\ufffd\ufffd\ufffd")"},
    {"end\xE2\x82", "\"end\xE2\x82\"", R"("end\ufffd\ufffd")"},
    {"\xE2\x82\n", "\"\xE2\x82\\n\"", R"("\ufffd\ufffd\n")"},
};

TEST(JsonText, StringLiteralInEachCharset) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(written(c.text, JsonCharset::UTF8), c.utf8);
        const std::string ascii = written(c.text, JsonCharset::ASCII);
        EXPECT_EQ(ascii, c.ascii);
        EXPECT_TRUE(all_printable_ascii(ascii));
    }
}

// Every failure gives nullopt, which equals no string, so a refused literal can't pass for an
// empty text.
std::optional<std::string> read_back(const std::string& literal) {
    if (!valid_utf8(literal)) return std::nullopt;
    const std::optional<JsonNode> node = read_json(literal);
    if (!node || node->kind != JsonNode::STRING) return std::nullopt;
    return node->text;
}

// Every character the writer can meet, in both charsets, comes back from the reader as it was
// written; the reader is what loads the settings file the writer wrote.
TEST(JsonText, WriterThenReaderGivesTheTextBack) {
    std::string every_character;
    // Surrogates are skipped because they have no valid UTF-8 form, and `read_back()` would refuse
    // the whole text.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) append_utf8(every_character, cp);

    const std::string_view texts[] = {
        "",
        "Tellomark",
        "/home/an/Pictures/Zantrel",
        "C:\\Users\\An\\Pictures\\Zantrel",
        "\0\"\\/\b\f\n\r\t\x1F\x7F"sv,
        "\xE1\xBA\xA2nh \xF0\x9F\x93\xB7 \xE2\x80\xA8\xEF\xBB\xBF",
        every_character,
    };
    for (const JsonCharset charset : {JsonCharset::UTF8, JsonCharset::ASCII}) {
        for (const std::string_view text : texts) {
            // The long text runs to over four million bytes, so a label stands for it in the
            // trace.
            SCOPED_TRACE(text.size() > 80 ? "every character"
                                          : testing::PrintToString(std::string(text)));
            SCOPED_TRACE(charset == JsonCharset::UTF8 ? "UTF-8" : "ASCII");
            EXPECT_EQ(read_back(written(text, charset)), std::string(text));
        }
    }

    // Bytes that aren't UTF-8 come back from the ASCII form as U+FFFD, one for each byte.
    std::string replaced = "a";
    // Six bad bytes stand between the letters: FF, C0, AF, ED, A0 and 80.
    for (int k = 0; k < 6; ++k) replaced += "\xEF\xBF\xBD";
    replaced += "z";
    EXPECT_EQ(read_back(written("a\xFF\xC0\xAF\xED\xA0\x80z", JsonCharset::ASCII)), replaced);
}

}  // namespace
}  // namespace zantrel
