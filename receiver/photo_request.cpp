/*
 * Reads values out of raw request text and writes JSON text. The functions share no state: each
 * works on its arguments alone, and query_value leans on form_decode to undo the escapes. Bad
 * input raises no error: a malformed length reads as 0, a missing value as the empty string, a
 * wrong token as false.
 */
#include "receiver/photo_request.hpp"

#include <limits>

#include "base/json_text.hpp"

namespace zantrel {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a space, "%XY" a byte; a "%" without two hex digits stays as is.
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 &&
                   hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            // The loop's own step passes the "%", so two more skip the digits: "%41b" gives "A",
            // then "b".
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool token_matches(std::string_view presented, std::string_view expected) {
    if (presented.empty()) return false;
    // Every byte of the presented text is looked at, whatever the outcome.
    unsigned char non_ascii = 0;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < presented.size(); ++i) {
        auto c = static_cast<unsigned char>(presented[i]);
        non_ascii |= c & 0x80;
        // The expected text is repeated to give each presented byte a partner: "abab" against "ab"
        // leaves diff at 0, and only the size check below rejects it.
        auto e = static_cast<unsigned char>(expected.empty() ? 0 : expected[i % expected.size()]);
        diff |= c ^ e;
    }
    return (non_ascii | diff) == 0 && presented.size() == expected.size();
}

std::string query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto eq = pair.find('=');
        // An empty value doesn't end the search: "a=&a=2" gives "2" for "a".
        if (eq == std::string_view::npos || eq + 1 == pair.size()) continue;
        // Splitting comes before decoding, so an escaped "%26" or "%3D" stays inside its name or
        // value.
        if (form_decode(pair.substr(0, eq)) == name) return form_decode(pair.substr(eq + 1));
    }
    return {};
}

std::int64_t parse_content_length(std::string_view value) {
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) return 0;
    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        // Tested before multiplying, so n can't overflow: 922337203685477580 followed by 7 gives
        // exactly the limit, followed by 8 it saturates. Further digits leave it at the limit.
        n = n > (limit - (c - '0')) / 10 ? limit : n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

std::string json_text(const JsonObject& object) {
    std::string out = "{";
    for (std::size_t i = 0; i < object.size(); ++i) {
        if (i > 0) out += ", ";
        append_json_string(out, object[i].first, JsonCharset::UTF8);
        out += ": ";
        const JsonValue& v = object[i].second;
        if (const bool* b = std::get_if<bool>(&v))
            out += *b ? "true" : "false";
        else
            append_json_string(out, std::get<std::string>(v), JsonCharset::UTF8);
    }
    return out + "}";
}

}  // namespace zantrel
