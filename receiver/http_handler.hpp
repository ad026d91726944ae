#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "receiver/http_connection.hpp"
#include "receiver/http_request.hpp"

namespace zantrel {

// Answers the one request of one connection. The framework creates a handler for each
// accepted connection and runs it on that connection's own thread.
class HttpRequestHandler {
public:
    virtual ~HttpRequestHandler() = default;

    // Reads the request line and headers (by `head_deadline` at the latest), then answers:
    // GET and POST go to do_GET and do_POST, other methods get 501, requests that can't be
    // parsed their error reply. Throws ConnectionClosed (or what a handler throws) when
    // the connection ends without a reply.
    void handle(HttpConnection& connection, std::chrono::steady_clock::time_point head_deadline);

    // Whether a complete reply was written.
    bool replied() const { return replied_; }

protected:
    // The method handlers; by default the method is not implemented (501).
    virtual void do_GET();
    virtual void do_POST();

    // The framework's request log: one line per reply. Subclasses decide where it goes.
    virtual void log_message(std::string_view line) = 0;

    // The standard error reply: Server and Date only, no headers of the application.
    void send_error(int status);

    // Writes `reply`, a complete reply for `status` that begins with reply_head(status).
    void send_reply(int status, std::string_view reply);

    HttpConnection& connection() { return *connection_; }
    const HttpRequest& request() const { return request_; }

private:
    int read_head(std::chrono::steady_clock::time_point deadline);

    HttpConnection* connection_ = nullptr;
    HttpRequest request_;
    bool replied_ = false;
};

}  // namespace zantrel
