#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zantrel {

// The product token of our Server header.
inline constexpr std::string_view SERVER_NAME = "Zantrel";

// The standard reason phrase of a status code ("Not Found"); "Unknown" for codes we never send.
std::string_view reason_phrase(int status);

// A time in the HTTP date format (IMF-fixdate, GMT): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::chrono::system_clock::time_point when);

// The start of every reply: the HTTP/1.0 status line, then Server and Date, each line
// ending in CRLF. The caller adds its own headers and the empty line.
std::string reply_head(int status);

// A complete standard error reply: the head, "Connection: close", and a one-line plain
// text body unless `with_body` is false (replies to HEAD carry none).
std::string error_reply(int status, bool with_body = true);

}  // namespace zantrel
