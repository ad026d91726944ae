/*
 * Talks to a server over one blocking TCP socket so that a test can compare the raw reply. A
 * client connects in its constructor, send pushes the request out in as many pieces as the kernel
 * takes, and read_all collects the answer until the peer closes or the time is up. The exchange
 * functions run these steps on a client that lives for one request.
 */
#include "support/loopback_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <stdexcept>

namespace zantrel::test {

LoopbackClient::LoopbackClient(std::uint16_t port) : LoopbackClient(port, std::string()) {}

LoopbackClient::LoopbackClient(std::uint16_t port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    // Binding before connect fixes the source address; the port stays zero, so the kernel picks
    // one. A constructor that throws never reaches the destructor, hence the close by hand on each
    // failure path.
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            throw std::runtime_error("bind to " + from + " failed");
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("connect failed");
    }
}

LoopbackClient::~LoopbackClient() {
    ::close(fd_);
}

bool LoopbackClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole test program.
        auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void LoopbackClient::shutdown_send() {
    ::shutdown(fd_, SHUT_WR);
}

LoopbackClient::Received LoopbackClient::read_all(std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    // Set once, so a server that trickles bytes can't stretch the wait.
    const auto deadline = clock::now() + timeout;
    Received out;
    char buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // Less than a whole millisecond left truncates to 0 and counts as a timeout. A negative
        // value must not reach poll, which would then wait without limit.
        if (left.count() <= 0) return out;
        pollfd p{fd_, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return out;
        auto n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 is an orderly close, a negative value an error such as a reset; bytes received earlier
        // are kept either way.
        if (n <= 0) {
            out.closed = true;
            return out;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string exchange(std::uint16_t port, std::string_view request,
                     std::chrono::milliseconds timeout) {
    return exchange_from(std::string(), port, request, timeout);
}

std::string exchange_from(const std::string& from, std::uint16_t port, std::string_view request,
                          std::chrono::milliseconds timeout) {
    LoopbackClient client(port, from);
    // The sending side stays open, so a server that waits for the end of input gets none, and the
    // read runs to its timeout.
    client.send(request);
    return client.read_all(timeout).bytes;
}

std::string mask_date(std::string reply) {
    static const std::regex date(
        "\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} "
        "GMT\r\n");
    return std::regex_replace(reply, date, "\r\nDate: <date>\r\n",
                              std::regex_constants::format_first_only);
}

}  // namespace zantrel::test
