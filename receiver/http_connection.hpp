#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "receiver/socket.hpp"

namespace zantrel {

// Ends a connection without a reply (the peer went away, a wait ran out, or the handler
// gives up); the framework closes the socket and nothing else happens.
class ConnectionClosed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a closed connection is still read (and the bytes dropped) after the reply, so
// that a peer still sending receives the reply instead of a reset.
inline constexpr std::chrono::milliseconds LINGER_TIME{2000};

// One accepted connection: bounded reads and writes on its socket.
class HttpConnection {
public:
    HttpConnection(Socket socket, std::chrono::milliseconds timeout)
        : socket_(std::move(socket)), timeout_(timeout) {}

    // The limit on each single wait for reading or writing.
    std::chrono::milliseconds timeout() const { return timeout_; }
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // Receives up to `size` bytes, waiting at most `wait` (or timeout()) for them. Bytes
    // that arrived along with the request head come first.
    RecvResult read_some(char* buffer, std::size_t size);
    RecvResult read_some(char* buffer, std::size_t size, std::chrono::milliseconds wait);

    // Receives straight from the socket, passing over pending().
    RecvResult receive(char* buffer, std::size_t size, std::chrono::milliseconds wait) {
        return recv_some(socket_.get(), buffer, size, wait);
    }

    // The connected socket, for asking the system about it (the peer's address).
    socket_handle handle() const { return socket_.get(); }

    // Writes all of `data`; throws ConnectionClosed when the peer is gone or a wait runs out.
    void write(std::string_view data);

    // Bytes read beyond the request head, not yet handed out.
    std::string& pending() { return pending_; }

    // After a reply: ends our side, drains what the peer still sends for at most `linger`,
    // then closes.
    void close_gracefully(std::chrono::milliseconds linger = LINGER_TIME);

private:
    Socket socket_;
    std::chrono::milliseconds timeout_;
    std::string pending_;
};

}  // namespace zantrel
