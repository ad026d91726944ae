/*
 * Finds the end of a request head in the bytes received so far and parses that head into a request
 * or an error status. find_head_end() runs first, and parse_request_head() then expects the data
 * up to the position it returned. The parser takes the request line apart, passes its target to
 * split_target(), and collects the headers until the empty line. The functions keep no state
 * between calls.
 */
#include "receiver/http_request.hpp"

#include <algorithm>

namespace zantrel {

namespace {

bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so one range test covers both cases.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return is_token_char(static_cast<unsigned char>(c));
    });
}

// Controls other than horizontal tab (and DEL) may not stand in a header value.
bool is_field_value(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7f;
    });
}

bool is_target(std::string_view s) {
    return !s.empty() && std::none_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up pass; spaces and control characters don't.
        return c <= 0x20 || c == 0x7f;
    });
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Splits off the next line (without its LF and a CR before it); false at the end.
bool next_line(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) return false;
    auto lf = rest.find('\n');
    // Without an LF the position is npos, so the rest of the data counts as the last line.
    line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

// 0 when the version is HTTP/1.x; 505 for another well-formed version; 400 otherwise.
int check_version(std::string_view v) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first, which makes the fixed positions valid to read. "HTTP/1.1" gives
    // 0, "HTTP/2.0" gives 505, and "HTTP/11.0" gives 400 for its length.
    if (v.size() != 8 || v.substr(0, 5) != "HTTP/" || !digit(v[5]) || v[6] != '.' || !digit(v[7]))
        return 400;
    return v[5] == '1' ? 0 : 505;
}

}  // namespace

// The first header of that name wins. An absent header and an empty one both give an empty string;
// has_header() tells them apart.
std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return value;
    return {};
}

bool HttpRequest::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return iequals(h.first, name); });
}

// Returns the position just past the empty line that ends the head, or npos while it hasn't
// arrived. Empty lines before the request line don't count as that end, in step with the parser,
// which skips them. For "GET / HTTP/1.0\r\n\r\n" the line feeds are at 15 and 17, and the result
// is 18.
std::size_t find_head_end(std::string_view data) {
    std::size_t pos = 0;
    bool leading = true;
    for (;;) {
        auto lf = data.find('\n', pos);
        if (lf == std::string_view::npos) return std::string_view::npos;
        bool empty = lf == pos || (lf == pos + 1 && data[pos] == '\r');
        pos = lf + 1;
        if (empty && !leading) return pos;
        if (!empty) leading = false;
    }
}

ParsedHead parse_request_head(std::string_view head) {
    ParsedHead out;
    std::string_view rest = head;
    std::string_view line;
    // Empty lines before the request line are tolerated.
    while (next_line(rest, line) && line.empty()) {
    }
    if (line.size() > MAX_REQUEST_LINE_BYTES) return {414, {}};

    auto sp1 = line.find(' ');
    // Exactly two spaces are accepted. A head of nothing but empty lines has none and ends here
    // with 400.
    auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return {400, {}};
    auto method = line.substr(0, sp1);
    auto target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    auto version = line.substr(sp2 + 1);
    if (!is_token(method) || !is_target(target)) return {400, {}};
    if (int status = check_version(version); status != 0) return {status, {}};

    HttpRequest& r = out.request;
    r.method = method;
    r.target = target;
    r.version = version;
    auto parts = split_target(target);
    r.path = std::move(parts.path);
    r.query = std::move(parts.query);

    while (next_line(rest, line) && !line.empty()) {
        // The count is tested before the header is added, so exactly MAX_HEADER_COUNT headers
        // still fit.
        if (line.size() > MAX_HEADER_LINE_BYTES || r.headers.size() >= MAX_HEADER_COUNT)
            return {431, {}};
        // Folded continuation lines are obsolete and refused.
        if (line.front() == ' ' || line.front() == '\t') return {400, {}};
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return {400, {}};
        auto name = line.substr(0, colon);
        auto value = trim_ows(line.substr(colon + 1));
        // The name isn't trimmed, so a space before the colon, as in "Host : a", is refused. An
        // empty value is allowed.
        if (!is_token(name) || !is_field_value(value)) return {400, {}};
        r.headers.emplace_back(name, value);
    }
    return out;
}

TargetParts split_target(std::string_view target) {
    // The fragment never plays a part.
    target = target.substr(0, target.find('#'));
    TargetParts out;
    if (auto q = target.find('?'); q != std::string_view::npos) {
        out.query = target.substr(q + 1);
        target = target.substr(0, q);
    }
    // A scheme: letters, digits, "+", "-", "." before the first ":" that precedes any "/".
    auto colon = target.find(':');
    // With no slash, find() gives npos, which is larger than any colon position. In "/a:b" the
    // slash comes first, so the colon belongs to the path.
    if (colon != std::string_view::npos && colon > 0 && target.find('/') > colon) {
        auto scheme = target.substr(0, colon);
        bool letters = std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '+' ||
                   c == '-' || c == '.';
        });
        if (letters && (scheme[0] | 0x20) >= 'a' && (scheme[0] | 0x20) <= 'z')
            target.remove_prefix(colon + 1);
    }
    // An authority ("//host:port") precedes the path.
    if (target.substr(0, 2) == "//") {
        target.remove_prefix(2);
        auto slash = target.find('/');
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
    }
    out.path = target;
    return out;
}

}  // namespace zantrel
