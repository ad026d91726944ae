#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace zantrel {
namespace {

using namespace std::string_view_literals;

constexpr char32_t REFUSED = 0xFFFFFFFF;

struct Case {
    const char* name;
    std::string_view bytes;
    char32_t cp;  // REFUSED when the first sequence isn't strict UTF-8
    std::size_t length;
};

// Each form's first and last character, and the near misses around them.
constexpr Case CASES[] = {
    {"NUL", "\0"sv, 0x00, 1},
    {"last ASCII", "\x7F", 0x7F, 1},
    {"first two-byte", "\xC2\x80", 0x80, 2},
    {"last two-byte", "\xDF\xBF", 0x7FF, 2},
    {"first three-byte", "\xE0\xA0\x80", 0x800, 3},
    {"before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
    {"after the surrogates", "\xEE\x80\x80", 0xE000, 3},
    {"last of the basic plane", "\xEF\xBF\xBF", 0xFFFF, 3},
    {"first four-byte", "\xF0\x90\x80\x80", 0x10000, 4},
    {"camera emoji", "\xF0\x9F\x93\xB7", 0x1F4F7, 4},
    {"last character", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    {"only the first sequence counts", "\xC3\xA9\xFF", 0xE9, 2},

    {"overlong NUL", "\xC0\x80", REFUSED, 0},
    {"overlong two-byte", "\xC1\xBF", REFUSED, 0},
    {"overlong three-byte", "\xE0\x9F\xBF", REFUSED, 0},
    {"overlong three-byte NUL", "\xE0\x80\x80", REFUSED, 0},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", REFUSED, 0},
    {"overlong slash", "\xE0\x80\xAF", REFUSED, 0},
    {"first high surrogate", "\xED\xA0\x80", REFUSED, 0},
    {"last high surrogate", "\xED\xAF\xBF", REFUSED, 0},
    {"first low surrogate", "\xED\xB0\x80", REFUSED, 0},
    {"last low surrogate", "\xED\xBF\xBF", REFUSED, 0},
    {"surrogate pair in CESU-8", "\xED\xA0\xBD\xED\xB3\xB7", REFUSED, 0},
    {"U+110000", "\xF4\x90\x80\x80", REFUSED, 0},
    {"lead F5", "\xF5\x80\x80\x80", REFUSED, 0},
    {"five-byte form", "\xF8\x88\x80\x80\x80", REFUSED, 0},
    {"six-byte form", "\xFC\x84\x80\x80\x80\x80", REFUSED, 0},
    {"byte FE", "\xFE", REFUSED, 0},
    {"byte FF", "\xFF", REFUSED, 0},
    {"stray continuation", "\x80", REFUSED, 0},
    {"last continuation byte", "\xBF", REFUSED, 0},
    {"two-byte, one missing", "\xC3", REFUSED, 0},
    {"three-byte, one missing", "\xE2\x82", REFUSED, 0},
    {"three-byte, two missing", "\xE2", REFUSED, 0},
    {"four-byte, one missing", "\xF0\x9F\x93", REFUSED, 0},
    {"ASCII in place of a continuation", "\xE2\x41\x82", REFUSED, 0},
    {"lead in place of a continuation", "\xC3\xC3\xA9", REFUSED, 0},
};

TEST(Utf8, DecodesOneSequenceStrictly) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        // The same bytes at the start and after other text: the bound is checked from `i`,
        // not from the start of the text. Continuation bytes lie beyond the end of the view,
        // so a decoder that reads past it would complete a cut-off sequence.
        for (const std::string_view prefix : {""sv, "ab"sv, "\xC3\xA9"sv}) {
            const std::string buffer = std::string(prefix) + std::string(c.bytes) + "\x80\x80\x80";
            const std::string_view text(buffer.data(), buffer.size() - 3);
            std::size_t i = prefix.size();
            char32_t cp = REFUSED;
            const bool decoded = next_code_point(text, i, cp);
            ASSERT_EQ(decoded, c.cp != REFUSED) << "prefix length " << prefix.size();
            if (decoded) {
                EXPECT_EQ(cp, c.cp);
                EXPECT_EQ(i, prefix.size() + c.length);
            } else {
                EXPECT_EQ(i, prefix.size()) << "a refused sequence must not move the position";
            }
        }
    }
}

TEST(Utf8, ValidTextIsAllStrictSequences) {
    struct Text {
        std::string_view bytes;
        bool valid;
    };
    constexpr Text TEXTS[] = {
        {"", true},
        {"plain ASCII", true},
        {"\0inner\0NULs"sv, true},
        {"Ảnh \xF0\x9F\x93\xB7 Tellomark", true},
        {"ok\xC3", false},          // cut off at the end
        {"ok\xF0\x9F\x93", false},  // cut off at the end
        {"\xC3\xA9\x80", false},    // a continuation after a whole character
        {"a\xED\xA0\x80z", false},  // an encoded surrogate in the middle
        {"a\xC0\xAFz", false},      // an overlong slash in the middle
        {"\xEF\xBB\xBF{}", true},   // a byte order mark is a character like any other
    };
    for (const Text& t : TEXTS) {
        SCOPED_TRACE(testing::PrintToString(std::string(t.bytes)));
        EXPECT_EQ(valid_utf8(t.bytes), t.valid);
    }
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valid_utf8(c.bytes), c.cp != REFUSED && c.length == c.bytes.size());
    }
}

// Every Unicode scalar value, encoded and decoded again, in the shortest form for its range.
TEST(Utf8, EveryScalarValueRoundTrips) {
    std::string all;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string one;
        append_utf8(one, cp);
        const std::size_t expected = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(one.size(), expected) << std::hex << "U+" << static_cast<unsigned>(cp);
        std::size_t i = 0;
        char32_t back = 0;
        ASSERT_TRUE(next_code_point(one, i, back)) << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(back, cp);
        ASSERT_EQ(i, one.size());
        all += one;
    }
    EXPECT_TRUE(valid_utf8(all));
}

}  // namespace
}  // namespace zantrel
