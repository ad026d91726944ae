/*
 * Appends a JSON string literal, going byte by byte in UTF8 mode and by whole code points in ASCII
 * mode, where an undecodable byte is replaced and reading resumes at the next one.
 */
#include "base/json_text.hpp"

#include "base/utf8.hpp"

namespace zantrel {

void append_json_string(std::string& out, std::string_view text, JsonCharset charset) {
    static constexpr char HEX[] = "0123456789abcdef";
    const auto escape_unit = [&](char32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(unit >> shift) & 0xF];
    };
    const bool ascii = charset == JsonCharset::ASCII;
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = static_cast<unsigned char>(text[i]);
        if (!ascii) {
            ++i;  // bytes outside ASCII go out as they came
        } else if (!next_code_point(text, i, cp)) {
            cp = 0xFFFD;  // a stray byte can't be written as a character
            ++i;
        }
        static constexpr std::string_view FROM = "\"\\\b\f\n\r\t", TO = "\"\\bfnrt";
        // The cast keeps only the low eight bits, so U+0122 would look like a quotation mark
        // (0x22); the test for cp < 0x80 rules that out.
        if (auto k = FROM.find(static_cast<char>(cp)); cp < 0x80 && k != std::string_view::npos) {
            out += '\\';
            out += TO[k];
        } else if (cp >= 0x20 && (cp <= 0x7E || !ascii)) {
            out += static_cast<char>(cp);
        } else if (cp > 0xFFFF) {
            // U+1F600 leaves 0xF600 after the subtraction: its upper bits, 0x3D, give d83d and its
            // lower ten, 0x200, give de00.
            escape_unit(0xD800 + ((cp - 0x10000) >> 10));
            escape_unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            escape_unit(cp);
        }
    }
    out += '"';
}

}  // namespace zantrel
