#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zantrel {

// Compares a presented token with the expected one in time that doesn't depend on where
// they differ. The empty text and any text with a byte outside ASCII never match.
bool token_matches(std::string_view presented, std::string_view expected);

// The value of the first pair named `name` in a form-encoded query ("a=1&b=2"; "+" is a
// space, percent-escapes are decoded). Pairs without "=" or with an empty value are
// skipped. "" when there is none.
std::string query_value(std::string_view query, std::string_view name);

// A Content-Length value read as a whole decimal number: optional white space around an
// optional sign and digits. Anything else is 0. Values beyond the range saturate.
std::int64_t parse_content_length(std::string_view value);

// A JSON object whose members keep their order; values are texts or booleans.
using JsonValue = std::variant<bool, std::string>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// The object as compact JSON with ", " and ": " as separators; characters outside ASCII
// are written as themselves (UTF-8), never escaped.
std::string json_text(const JsonObject& object);

}  // namespace zantrel
