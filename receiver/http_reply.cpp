/*
 * Builds the text of HTTP/1.0 replies. reply_head() joins the status line, the server name and the
 * current date but leaves the header block open for more headers. error_reply() closes that block
 * and can add a body that repeats the code and its reason phrase.
 */
#include "receiver/http_reply.hpp"

#include <array>
#include <cstdio>
#include <ctime>

#include "base/calendar_time.hpp"

namespace zantrel {

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

std::string http_date(std::chrono::system_clock::time_point when) {
    // Fixed English names keep the date independent of the locale. The tables start at Sunday and
    // January, which std::tm counts as 0.
    static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = utc_time(std::chrono::system_clock::to_time_t(when));
    char buf[40];
    // std::tm counts years from 1900, so 94 prints as 1994. With a four-digit year the text takes
    // 29 characters and the terminator.
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday % 7],
                  tm.tm_mday, months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

std::string reply_head(int status) {
    std::string head = "HTTP/1.0 " + std::to_string(status) + " ";
    head += reason_phrase(status);
    head += "\r\nServer: ";
    head += SERVER_NAME;
    head += "\r\nDate: " + http_date(std::chrono::system_clock::now()) + "\r\n";
    return head;
}

std::string error_reply(int status, bool with_body) {
    // The second CRLF is the empty line that ends the head. No length is declared, so the end of
    // the connection marks the end of the body.
    std::string reply = reply_head(status) + "Connection: close\r\n\r\n";
    if (with_body) {
        reply += std::to_string(status) + " ";
        reply += reason_phrase(status);
        reply += "\n";
    }
    return reply;
}

}  // namespace zantrel
