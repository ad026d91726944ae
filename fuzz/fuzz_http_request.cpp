// Feeds arbitrary bytes to one connection's request handler as a peer would send them:
// request line, headers, Content-Length handling, the body read and the routes, up to a
// photo stored in a real folder. The bytes go through a socket pair whose sending side is
// then ended, so no read ever waits; an input that begins with STALL_MARK instead leaves it
// open, a peer that stops sending, which the handler's time-outs must end (408 for a head).

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "receiver/http_connection.hpp"
#include "receiver/http_request.hpp"
#include "receiver/photo_handler.hpp"
#include "receiver/photo_request.hpp"
#include "receiver/socket.hpp"

namespace {

// Also in fuzz/http_request.dict, so that the fuzzer reaches past the token check.
constexpr const char* TOKEN = "FuzzToken_0123456789abcdefghijkl";

// The largest input that fits the socket pair's buffer at once; longer heads are refused
// long before this anyway.
constexpr std::size_t LARGEST_INPUT = 150'000;

// Not a byte a request can begin with: the rest is sent by a peer that then goes quiet.
constexpr char STALL_MARK = '\x01';
// How long a stalled peer is waited for, head and body alike; short, as each one costs it.
constexpr std::chrono::milliseconds STALL_WAIT{20};

std::shared_ptr<zantrel::PhotoServerState> server_state;

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Everything the other end received, up to the end of the connection.
std::string read_to_end(int fd) {
    std::string out;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

struct RemovedAtExit {
    std::filesystem::path dir;
    ~RemovedAtExit() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

bool digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz_http_request";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);  // Qt's image plugins, for uploads that get that far
    char pattern[] = "/tmp/zantrel-fuzz-http-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) std::abort();
    static const RemovedAtExit cleanup{dir};
    const std::filesystem::path web = dir;
    write_file(web / "index.html", "<!doctype html><title>page</title>");
    write_file(web / "app.js", "'use strict';");
    write_file(web / "style.css", "body{}");
    // Uploads that pass every check are stored for real and removed again at once, so that
    // the disk never fills.
    server_state = std::make_shared<zantrel::PhotoServerState>(
        web / "photos", TOKEN,
        [](const std::filesystem::path& stored) {
            std::error_code ec;
            std::filesystem::remove(stored, ec);
            return false;
        },
        web);
    server_state->set_body_timeout(STALL_WAIT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > LARGEST_INPUT) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool stall = input.starts_with(STALL_MARK);
    if (stall) input.remove_prefix(1);

    // The pure pieces on the raw bytes as well, beyond what a well-formed head lets through.
    (void)zantrel::split_target(input);
    (void)zantrel::parse_content_length(input);
    (void)zantrel::query_value(input, "token");
    if (zantrel::token_matches(input, TOKEN) && input != TOKEN) std::abort();

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    const int big = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (zantrel::send_all(fds[1], input, std::chrono::milliseconds(1000)) != zantrel::IoStatus::ok)
        std::abort();
    if (!stall) ::shutdown(fds[1], SHUT_WR);

    bool replied = false;
    {
        const auto wait = stall ? STALL_WAIT : std::chrono::milliseconds(100);
        zantrel::HttpConnection connection(zantrel::Socket(fds[0]), wait);
        zantrel::PhotoHandler handler(server_state);
        try {
            handler.handle(connection, std::chrono::steady_clock::now() + wait);
        } catch (const zantrel::ConnectionClosed&) {
            // The connection ends without a reply: a valid outcome.
        }
        replied = handler.replied();
    }  // closes the server's end

    if (stall) ::shutdown(fds[1], SHUT_WR);
    const std::string reply = read_to_end(fds[1]);
    ::close(fds[1]);
    // Either no reply at all, or exactly one HTTP/1.0 reply with a three-digit status.
    if (replied != !reply.empty()) std::abort();
    if (replied && (reply.size() < 13 || reply.compare(0, 9, "HTTP/1.0 ") != 0 ||
                    !digit(reply[9]) || !digit(reply[10]) || !digit(reply[11]) ||
                    reply[12] != ' ' || reply.find("\r\n\r\n") == std::string::npos))
        std::abort();
    return 0;
}
