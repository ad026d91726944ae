#include "receiver/http_handler.hpp"

#include "receiver/http_reply.hpp"

namespace zantrel {

namespace {

bool only_blank_lines(std::string_view data) {
    return data.find_first_not_of("\r\n") == std::string_view::npos;
}

// The refusal for a head that has grown past its limits before its end arrived, or 0
// while it may still end within them.
int oversized_head_status(std::string_view data) {
    auto start = data.find_first_not_of("\r\n");
    if (start == std::string_view::npos) return data.size() > MAX_HEAD_BYTES ? 400 : 0;
    if (data.find('\n', start) == std::string_view::npos)
        return data.size() - start > MAX_REQUEST_LINE_BYTES + 1 ? 414 : 0;
    return data.size() > MAX_HEAD_BYTES ? 431 : 0;
}

}  // namespace

// Returns 0 once the head is in `request_`, or the status of the error reply to send.
int HttpRequestHandler::read_head(std::chrono::steady_clock::time_point deadline) {
    std::string& data = connection_->pending();
    char buffer[4096];
    std::size_t end;
    while ((end = find_head_end(data)) == std::string::npos) {
        if (int status = oversized_head_status(data); status != 0) return status;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        RecvResult got = connection_->receive(buffer, sizeof buffer, left);
        if (got.status == IoStatus::ok) {
            data.append(buffer, got.bytes);
            continue;
        }
        // A peer that never started a request (or went away) gets nothing.
        if (only_blank_lines(data) || got.status == IoStatus::failed)
            throw ConnectionClosed("no request");
        return got.status == IoStatus::timed_out ? 408 : 400;
    }
    ParsedHead parsed = parse_request_head(std::string_view(data).substr(0, end));
    data.erase(0, end);
    if (parsed.status == 0) request_ = std::move(parsed.request);
    return parsed.status;
}

void HttpRequestHandler::handle(HttpConnection& connection,
                                std::chrono::steady_clock::time_point head_deadline) {
    connection_ = &connection;
    if (int status = read_head(head_deadline); status != 0) {
        send_error(status);
        return;
    }
    if (request_.method == "GET") {
        do_GET();
    } else if (request_.method == "POST") {
        do_POST();
    } else {
        send_error(501);
    }
}

void HttpRequestHandler::do_GET() {
    send_error(501);
}

void HttpRequestHandler::do_POST() {
    send_error(501);
}

void HttpRequestHandler::send_error(int status) {
    send_reply(status, error_reply(status, request_.method != "HEAD"));
}

void HttpRequestHandler::send_reply(int status, std::string_view reply) {
    connection_->write(reply);
    replied_ = true;
    std::string line = request_.method.empty() ? "-" : request_.method + " " + request_.path;
    log_message(line + " " + std::to_string(status));
}

}  // namespace zantrel
