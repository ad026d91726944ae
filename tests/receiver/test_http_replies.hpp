#pragma once

#include <string>

namespace zantrel::test {

// The framework's standard error reply as it must arrive (Date masked): Server and Date,
// Connection, and a one-line text unless the request was HEAD.
inline std::string standard_error(const std::string& status_line, bool body = true) {
    std::string reply = "HTTP/1.0 " + status_line + "\r\nServer: Zantrel\r\nDate: <date>\r\n" +
                        "Connection: close\r\n\r\n";
    return body ? reply + status_line + "\n" : reply;
}

}  // namespace zantrel::test
