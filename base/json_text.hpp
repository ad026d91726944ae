#pragma once

#include <string>
#include <string_view>

namespace zantrel {

// How a JSON string literal writes what lies outside printable ASCII.
enum class JsonCharset {
    // UTF-8 bytes as they stand; only control characters are escaped.
    UTF8,
    // ASCII alone: every other character as \u escapes (surrogate pairs above the basic
    // plane), a byte that isn't UTF-8 as U+FFFD.
    ASCII,
};

// Appends `text` as a JSON string literal, quotation marks included. The short escapes
// (\" \\ \b \f \n \r \t) and lower-case hexadecimal digits are used in both forms.
void append_json_string(std::string& out, std::string_view text, JsonCharset charset);

}  // namespace zantrel
