#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zantrel {

// Limits on the request line and headers; what goes beyond them is refused.
inline constexpr std::size_t MAX_REQUEST_LINE_BYTES = 8 * 1024;
inline constexpr std::size_t MAX_HEADER_LINE_BYTES = 8 * 1024;
inline constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_HEADER_COUNT = 100;

struct HttpRequest {
    std::string method;
    std::string target;   // as sent
    std::string version;  // "HTTP/1.0", "HTTP/1.1"
    std::string path;     // the target's path component, not decoded
    std::string query;    // the target's query component (after "?"), not decoded
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent

    // The first header of that name, matched without regard to case; "" when missing.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

struct ParsedHead {
    int status = 0;  // 0: parsed; otherwise the error status to answer with
    HttpRequest request;
};

// Where the head (request line and headers) ends in `data`: the offset just past the
// empty line, or npos when it hasn't arrived yet. Leading empty lines are part of it.
std::size_t find_head_end(std::string_view data);

// Parses a complete head as found by find_head_end. Lines may end in CRLF or LF.
ParsedHead parse_request_head(std::string_view head);

struct TargetParts {
    std::string path;
    std::string query;
};

// Splits a request target as a URI reference: an absolute URI is reduced to its path;
// the query and fragment are separated off. Nothing is decoded.
TargetParts split_target(std::string_view target);

}  // namespace zantrel
