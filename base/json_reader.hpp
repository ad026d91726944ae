#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zantrel {

// A JSON value as far as the program's readers need it: its kind, and the text or flag it
// holds.
struct JsonNode {
    enum Kind { OTHER, STRING, BOOLEAN, OBJECT } kind = OTHER;
    std::string text;
    bool flag = false;
    std::map<std::string, JsonNode, std::less<>> members;  // top-level object only
};

// A strict reader of RFC 8259 JSON text that is valid UTF-8 (check it with valid_utf8 first).
// Nested values are checked and dropped; only the top level's members are kept, the last of
// a repeated name winning. Nothing when the text isn't one JSON value.
std::optional<JsonNode> read_json(std::string_view text);

}  // namespace zantrel
