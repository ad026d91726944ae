#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zantrel {

// The handle's type is all that callers see of the system's sockets; it must be the system's
// own type, so it is the one place here that names the system.
#ifdef _WIN32
// Winsock's SOCKET, without pulling its header (and its clash with windows.h) into every
// file that includes this one.
using socket_handle = std::uintptr_t;
inline constexpr socket_handle INVALID_SOCKET_HANDLE = ~socket_handle{0};
#else
using socket_handle = int;
inline constexpr socket_handle INVALID_SOCKET_HANDLE = -1;
#endif

// Owns one socket and closes it when it goes out of scope. Move-only.
class Socket {
public:
    Socket() = default;
    explicit Socket(socket_handle handle) : handle_(handle) {}
    Socket(Socket&& other) noexcept : handle_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    socket_handle get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_SOCKET_HANDLE; }
    socket_handle release();
    void close();

private:
    socket_handle handle_ = INVALID_SOCKET_HANDLE;
};

// Starts the platform's socket library once per process (Winsock); a no-op elsewhere.
void init_sockets();

// An IPv4 TCP socket bound to host:port (port 0 picks a free port) and listening.
// Binding fails while any other socket listens on the port. Throws OsError; on failure
// no socket stays open.
Socket listen_tcp4(const std::string& host, std::uint16_t port);

// The local port a bound socket holds.
std::uint16_t local_port(const Socket& socket);

// Accepts one pending connection; an invalid Socket when none could be taken.
Socket accept_connection(const Socket& listener);

enum class WaitResult { ready, timed_out, failed };

// Waits until the socket can be read (or written), at most `timeout`.
WaitResult wait_readable(socket_handle handle, std::chrono::milliseconds timeout);
WaitResult wait_writable(socket_handle handle, std::chrono::milliseconds timeout);

enum class IoStatus { ok, closed, timed_out, failed };

struct RecvResult {
    IoStatus status;
    std::size_t bytes;  // > 0 only when status is ok
};

// Receives up to `size` bytes once data is there, waiting at most `timeout` for it.
// `closed` means the peer ended its sending side.
RecvResult recv_some(socket_handle handle, char* buffer, std::size_t size,
                     std::chrono::milliseconds timeout);

// Sends all of `data`, waiting at most `timeout` each time the socket can't take more.
// Never raises SIGPIPE. Returns ok, timed_out or failed.
IoStatus send_all(socket_handle handle, std::string_view data, std::chrono::milliseconds timeout);

// Ends our sending side, so the peer sees the end of the reply.
void shutdown_send(socket_handle handle);

// Ends both sides: a wait on the socket in another thread returns, and reads find its end.
void shutdown_both(socket_handle handle);

// A wake-up channel for a blocking wait: one thread waits on read_handle() next to other
// sockets, another calls wake() to end that wait at once.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    socket_handle read_handle() const;
    void wake();

private:
    // A pipe's ends on POSIX; two loopback datagram sockets on Windows.
    socket_handle read_ = INVALID_SOCKET_HANDLE;
    socket_handle write_ = INVALID_SOCKET_HANDLE;
};

// Waits without a time limit until `listener` has a connection to accept (true) or `waker`
// was woken (false).
bool wait_for_connection(const Socket& listener, const Waker& waker);

}  // namespace zantrel
