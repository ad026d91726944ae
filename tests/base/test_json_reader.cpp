#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"

namespace zantrel {
namespace {

using namespace std::string_view_literals;

// U+FFFD, what a half of a surrogate pair on its own reads as.
#define REPLACEMENT "\xEF\xBF\xBD"

std::string shown(std::string_view text) {
    return testing::PrintToString(std::string(text));
}

struct StringCase {
    std::string_view json;
    std::string_view text;
};

constexpr StringCase STRING_CASES[] = {
    {R"("plain")", "plain"},
    {R"("")", ""},
    {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
    {R"("\u0041\u00e9\u00E9\u20AC")", "A\xC3\xA9\xC3\xA9\xE2\x82\xAC"},
    {R"("a\u0000b")", "a\0b"sv},
    {R"("\u001f\u007f")", "\x1F\x7F"},
    // Raw UTF-8 and DEL pass as they stand; only C0 controls must be escaped.
    {"\"\xC3\xA9\xF0\x9F\x93\xB7\x7F\"", "\xC3\xA9\xF0\x9F\x93\xB7\x7F"},
    // Surrogate pairs.
    {R"("\ud83d\udcf7")", "\xF0\x9F\x93\xB7"},
    {R"("\uD83D\uDCF7")", "\xF0\x9F\x93\xB7"},
    {R"("\ud800\udc00")", "\xF0\x90\x80\x80"},
    {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
    // Lone halves: each reads as U+FFFD and costs nothing of what follows it.
    {R"("\ud800")", REPLACEMENT},
    {R"("\udc00")", REPLACEMENT},
    {R"("\udfff")", REPLACEMENT},
    {R"("\ud800\u0041")", REPLACEMENT "A"},
    {R"("\ud800\n")", REPLACEMENT "\n"},
    {R"("\ud800\\")", REPLACEMENT "\\"},
    {R"("\ud800x")", REPLACEMENT "x"},
    {R"("a\ud800")", "a" REPLACEMENT},
    {R"("\udc00\ud800")", REPLACEMENT REPLACEMENT},
    {R"("\ud800\ud800")", REPLACEMENT REPLACEMENT},
    {R"("\ud800\ud83d\udcf7")", REPLACEMENT "\xF0\x9F\x93\xB7"},
    {R"("\ud83d\udcf7\udcf7")", "\xF0\x9F\x93\xB7" REPLACEMENT},
};

TEST(ReadJson, StringEscapes) {
    for (const StringCase& c : STRING_CASES) {
        SCOPED_TRACE(c.json);
        const std::optional<JsonNode> node = read_json(c.json);
        ASSERT_TRUE(node.has_value());
        EXPECT_EQ(node->kind, JsonNode::STRING);
        EXPECT_EQ(node->text, c.text) << shown(node->text);

        // The same string as a member's name and value.
        std::string object = "{";
        object.append(c.json).append(": ").append(c.json).append("}");
        const std::optional<JsonNode> doc = read_json(object);
        ASSERT_TRUE(doc.has_value());
        const auto member = doc->members.find(c.text);
        ASSERT_NE(member, doc->members.end());
        EXPECT_EQ(member->second.text, c.text);
    }
}

struct ValueCase {
    std::string_view json;
    JsonNode::Kind kind;
    bool flag;
};

constexpr ValueCase VALUE_CASES[] = {
    {"0", JsonNode::OTHER, false},
    {"-0", JsonNode::OTHER, false},
    {"123", JsonNode::OTHER, false},
    {"-12.25E-3", JsonNode::OTHER, false},
    {"1e+2", JsonNode::OTHER, false},
    {"0.5e0", JsonNode::OTHER, false},
    {"1E400", JsonNode::OTHER, false},  // out of double's range, still a JSON number
    {"null", JsonNode::OTHER, false},
    {"true", JsonNode::BOOLEAN, true},
    {"false", JsonNode::BOOLEAN, false},
    {"[]", JsonNode::OTHER, false},
    {R"([1, "a", {"b": [null]}, true])", JsonNode::OTHER, false},
    {"{}", JsonNode::OBJECT, false},
    {" \t\r\n true \r\n\t ", JsonNode::BOOLEAN, true},
    {"[ ]", JsonNode::OTHER, false},
    {"{ }", JsonNode::OBJECT, false},
};

TEST(ReadJson, AnyValueAtTheTopLevel) {
    for (const ValueCase& c : VALUE_CASES) {
        SCOPED_TRACE(c.json);
        const std::optional<JsonNode> node = read_json(c.json);
        ASSERT_TRUE(node.has_value());
        EXPECT_EQ(node->kind, c.kind);
        EXPECT_EQ(node->flag, c.flag);
        EXPECT_TRUE(node->members.empty());
    }
}

constexpr std::string_view MALFORMED[] = {
    // Nothing, or nothing but white space.
    "",
    " \n",
    // Strings cut off or badly escaped.
    R"(")",
    R"("abc)",
    R"("\)",
    R"("\u12")",
    R"("\u12G4")",
    R"("\u 123")",
    R"("\x41")",
    R"("\U0041")",
    R"("\')",
    R"("\ud800\u12")",
    R"("\ud800\uZZZZ")",
    R"("\ud800\)",
    R"('single')",
    // Raw control characters in a string.
    "\"a\x01b\"",
    "\"a\tb\"",
    "\"a\nb\"",
    "\"\\ud800\n\"",  // a lone high half, then a raw line feed
    "\"a\0b\""sv,
    "\"\x1F\"",
    // Numbers outside the grammar.
    "01",
    "-01",
    "00",
    "-",
    "+1",
    "1.",
    ".5",
    "1.e5",
    "1e",
    "1e+",
    "1e-",
    "0x10",
    "1_000",
    "Infinity",
    "-Infinity",
    "NaN",
    // Literals misspelt or cut off.
    "tru",
    "True",
    "nul",
    "NULL",
    "f",
    // Garbage after the value.
    "{} x",
    "{}{}",
    R"("a""b")",
    "[]]",
    "1 2",
    "true false",
    "null,",
    "{}\0"sv,
    "truex",
    "{} // comment",
    "/* comment */ {}",
    // White space that JSON doesn't know.
    "\f{}",
    "\v{}",
    "{}\v",
    "\xC2\xA0{}",
    "\xEF\xBB\xBF{}",  // the settings loader drops a byte order mark before it reads
    // Arrays and objects broken.
    "[",
    "{",
    "]",
    "}",
    "[1,]",
    "[,1]",
    "[1 2]",
    "[1,,2]",
    R"({"a":1,})",
    "{,}",
    R"({"a"})",
    R"({"a" 1})",
    R"({"a":})",
    R"({"a":)",
    R"({"a")",
    "{a:1}",
    "{'a':1}",
    "{1:1}",
    "{null:1}",
    R"({"a":1 "b":2})",
    R"({"a"::1})",
    R"({"a":1]")",
    R"([1})",
    R"({"a":[1,}})",
};

TEST(ReadJson, RejectsWhatIsNotOneJsonValue) {
    for (const std::string_view text : MALFORMED) {
        SCOPED_TRACE(shown(text));
        EXPECT_FALSE(read_json(text).has_value());
    }
}

struct MemberCase {
    std::string_view json;
    std::string_view name;
    JsonNode::Kind kind;
    std::string_view text;
    bool flag;
    std::size_t count;  // members of the whole object
};

constexpr MemberCase MEMBER_CASES[] = {
    {R"({"lang": "vi"})", "lang", JsonNode::STRING, "vi", false, 1},
    {R"({"auto": true, "lang": "en"})", "auto", JsonNode::BOOLEAN, "", true, 2},
    {R"({"":"empty name"})", "", JsonNode::STRING, "empty name", false, 1},
    // A repeated name: the last one wins, whatever kinds the two have.
    {R"({"a": "1", "a": "2"})", "a", JsonNode::STRING, "2", false, 1},
    {R"({"a": "1", "b": "x", "a": "3"})", "a", JsonNode::STRING, "3", false, 2},
    {R"({"a": "text", "a": false})", "a", JsonNode::BOOLEAN, "", false, 1},
    {R"({"a": true, "a": "text"})", "a", JsonNode::STRING, "text", false, 1},
    {R"({"a": "text", "a": null})", "a", JsonNode::OTHER, "", false, 1},
    // Names are compared once their escapes are read.
    {R"({"a": "1", "\u0061": "2"})", "a", JsonNode::STRING, "2", false, 1},
    {R"({"\ud800": "1", "\udc00": "2"})", REPLACEMENT, JsonNode::STRING, "2", false, 1},
    // Nested values are checked, then kept only as their kind.
    {R"({"a": {"b": "c", "b": "d"}})", "a", JsonNode::OBJECT, "", false, 1},
    {R"({"a": ["x", {"y": "z"}]})", "a", JsonNode::OTHER, "", false, 1},
    {R"({"a": {"token": "t"}, "token": "u"})", "token", JsonNode::STRING, "u", false, 2},
    {R"({"a": 1.5e3})", "a", JsonNode::OTHER, "", false, 1},
};

TEST(ReadJson, TopLevelMembers) {
    for (const MemberCase& c : MEMBER_CASES) {
        SCOPED_TRACE(c.json);
        const std::optional<JsonNode> doc = read_json(c.json);
        ASSERT_TRUE(doc.has_value());
        ASSERT_EQ(doc->kind, JsonNode::OBJECT);
        EXPECT_EQ(doc->members.size(), c.count);
        const auto member = doc->members.find(c.name);
        ASSERT_NE(member, doc->members.end());
        EXPECT_EQ(member->second.kind, c.kind);
        EXPECT_EQ(member->second.text, c.text);
        EXPECT_EQ(member->second.flag, c.flag);
        EXPECT_TRUE(member->second.members.empty());
    }
}

std::string nested_arrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

std::string nested_objects(std::size_t levels) {
    std::string text;
    for (std::size_t k = 0; k < levels; ++k) text += R"({"a":)";
    text += "{}";
    return text + std::string(levels, '}');
}

std::string nested_mixed(std::size_t levels) {
    std::string text;
    for (std::size_t k = 0; k < levels; ++k) text += k % 2 == 0 ? R"({"a":)" : "[";
    text += '1';
    for (std::size_t k = levels; k-- > 0;) text += k % 2 == 0 ? '}' : ']';
    return text;
}

// The reader recurses once a level, so it bounds the depth: 257 nested arrays or objects
// (the top level and 256 below it) read, one more doesn't, and a far deeper text is refused
// without running out of stack.
TEST(ReadJson, NestingDepthIsBounded) {
    struct Depth {
        const char* name;
        std::string text;
        bool read;
    };
    const Depth DEPTHS[] = {
        {"257 arrays", nested_arrays(257), true},
        {"258 arrays", nested_arrays(258), false},
        {"256 objects in an object", nested_objects(256), true},
        {"257 objects in an object", nested_objects(257), false},
        {"256 mixed around a number", nested_mixed(256), true},
        {"257 mixed around a number", nested_mixed(257), false},
        {"a million unclosed arrays", std::string(1'000'000, '['), false},
        {"a million closed arrays", nested_arrays(1'000'000), false},
        {"a million unclosed objects", nested_objects(1'000'000).substr(0, 5'000'000), false},
    };
    for (const Depth& d : DEPTHS) {
        SCOPED_TRACE(d.name);
        const std::optional<JsonNode> node = read_json(d.text);
        EXPECT_EQ(node.has_value(), d.read);
    }
    // The bound counts depth, not size: many values side by side are fine.
    std::string wide = "[";
    for (int k = 0; k < 100'000; ++k) wide += "[[1]],";
    wide += "[]]";
    EXPECT_TRUE(read_json(wide).has_value());
}

}  // namespace
}  // namespace zantrel
