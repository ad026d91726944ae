#include "receiver/socket.hpp"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "base/failures.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
static_assert(std::is_same_v<zantrel::socket_handle, SOCKET>);
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zantrel {

namespace {

#ifdef _WIN32
using pollfd_t = WSAPOLLFD;
int poll_call(pollfd_t* fds, unsigned long n, int timeout_ms) {
    return WSAPoll(fds, n, timeout_ms);
}
int last_socket_error() {
    return WSAGetLastError();
}
bool would_block(int err) {
    return err == WSAEWOULDBLOCK;
}
bool interrupted(int) {
    return false;
}
void close_handle(socket_handle h) {
    closesocket(h);
}
#else
using pollfd_t = pollfd;
int poll_call(pollfd_t* fds, unsigned long n, int timeout_ms) {
    return ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
}
int last_socket_error() {
    return errno;
}
bool would_block(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}
bool interrupted(int err) {
    return err == EINTR;
}
void close_handle(socket_handle h) {
    ::close(h);
}
#endif

OsError socket_error() {
#ifdef _WIN32
    return last_os_error();
#else
    return os_error_from_errno(errno);
#endif
}

void set_non_blocking(socket_handle h) {
#ifdef _WIN32
    u_long on = 1;
    if (ioctlsocket(h, FIONBIO, &on) != 0) throw socket_error();
#else
    int flags = ::fcntl(h, F_GETFL, 0);
    if (flags < 0 || ::fcntl(h, F_SETFL, flags | O_NONBLOCK) < 0) throw socket_error();
#endif
}

void set_close_on_exec(socket_handle h) {
#ifdef _WIN32
    SetHandleInformation(reinterpret_cast<HANDLE>(h), HANDLE_FLAG_INHERIT, 0);
#else
    ::fcntl(h, F_SETFD, FD_CLOEXEC);
#endif
}

// Waits for `events` on a set of handles, retrying after signals with the time that is
// left. Returns the number of ready handles, 0 on time-out, -1 on failure.
int poll_retry(pollfd_t* fds, unsigned long n, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    const bool forever = timeout.count() < 0;
    const auto deadline = clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        int ms = -1;
        if (!forever) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int rc = poll_call(fds, n, ms);
        if (rc >= 0) return rc;
        if (!interrupted(last_socket_error())) return -1;
    }
}

WaitResult wait_for(socket_handle handle, short events, std::chrono::milliseconds timeout) {
    pollfd_t fd{};
    fd.fd = handle;
    fd.events = events;
    int rc = poll_retry(&fd, 1, timeout);
    if (rc < 0) return WaitResult::failed;
    if (rc == 0) return WaitResult::timed_out;
    return WaitResult::ready;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.release();
    }
    return *this;
}

socket_handle Socket::release() {
    socket_handle h = handle_;
    handle_ = INVALID_SOCKET_HANDLE;
    return h;
}

void Socket::close() {
    if (valid()) close_handle(release());
}

void init_sockets() {
#ifdef _WIN32
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        if (int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
            WSASetLastError(rc);
            throw socket_error();
        }
    });
#endif
}

Socket listen_tcp4(const std::string& host, std::uint16_t port) {
    init_sockets();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const char* node = host.empty() ? nullptr : host.c_str();
    if (int rc = ::getaddrinfo(node, nullptr, &hints, &found); rc != 0 || found == nullptr) {
#ifdef _WIN32
        throw OsError(gai_strerrorA(rc));
#else
        if (rc == EAI_SYSTEM) throw socket_error();
        throw OsError(::gai_strerror(rc));
#endif
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);

    Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.valid()) throw socket_error();
    set_close_on_exec(s.get());
    int on = 1;
#ifdef _WIN32
    // Exclusive use: no other program may bind the port while we hold it, and SO_REUSEADDR
    // is never set, since on Windows it would let another socket take the port over.
    if (::setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0)
        throw socket_error();
#else
    // Lets a restarted program bind again while old connections linger in TIME_WAIT; it
    // never lets two sockets listen on the same port.
    if (::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) throw socket_error();
#endif
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw socket_error();
    if (::listen(s.get(), SOMAXCONN) != 0) throw socket_error();
    // Accept never blocks: a connection that vanished between poll and accept is skipped.
    set_non_blocking(s.get());
    return s;
}

std::uint16_t local_port(const Socket& socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw socket_error();
    return ntohs(address.sin_port);
}

Socket accept_connection(const Socket& listener) {
#ifdef __linux__
    Socket s(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
#else
    Socket s(::accept(listener.get(), nullptr, nullptr));
    if (s.valid()) set_close_on_exec(s.get());
#endif
    if (!s.valid()) return s;
#ifdef SO_NOSIGPIPE
    int on = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    try {
        // Every read and write waits in poll with a limit, never in the call itself.
        set_non_blocking(s.get());
    } catch (const OsError&) {
        return Socket();
    }
    return s;
}

WaitResult wait_readable(socket_handle handle, std::chrono::milliseconds timeout) {
    return wait_for(handle, POLLIN, timeout);
}

WaitResult wait_writable(socket_handle handle, std::chrono::milliseconds timeout) {
    return wait_for(handle, POLLOUT, timeout);
}

RecvResult recv_some(socket_handle handle, char* buffer, std::size_t size,
                     std::chrono::milliseconds timeout) {
    for (;;) {
#ifdef _WIN32
        int chunk = size > 1 << 30 ? 1 << 30 : static_cast<int>(size);
        auto n = ::recv(handle, buffer, chunk, 0);
#else
        // Never blocks in the call, even on a socket left in blocking mode.
        auto n = ::recv(handle, buffer, size, MSG_DONTWAIT);
#endif
        if (n > 0) return {IoStatus::ok, static_cast<std::size_t>(n)};
        if (n == 0) return {IoStatus::closed, 0};
        int err = last_socket_error();
        if (interrupted(err)) continue;
        if (!would_block(err)) return {IoStatus::failed, 0};
        switch (wait_readable(handle, timeout)) {
            case WaitResult::ready:
                break;
            case WaitResult::timed_out:
                return {IoStatus::timed_out, 0};
            case WaitResult::failed:
                return {IoStatus::failed, 0};
        }
    }
}

IoStatus send_all(socket_handle handle, std::string_view data, std::chrono::milliseconds timeout) {
    while (!data.empty()) {
#ifdef _WIN32
        int chunk = data.size() > 1 << 30 ? 1 << 30 : static_cast<int>(data.size());
        auto n = ::send(handle, data.data(), chunk, 0);
#elif defined(MSG_NOSIGNAL)
        auto n = ::send(handle, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
#else
        auto n = ::send(handle, data.data(), data.size(), MSG_DONTWAIT);  // SO_NOSIGPIPE is set
#endif
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        int err = last_socket_error();
        if (n < 0 && interrupted(err)) continue;
        if (n < 0 && !would_block(err)) return IoStatus::failed;
        switch (wait_writable(handle, timeout)) {
            case WaitResult::ready:
                break;
            case WaitResult::timed_out:
                return IoStatus::timed_out;
            case WaitResult::failed:
                return IoStatus::failed;
        }
    }
    return IoStatus::ok;
}

void shutdown_send(socket_handle handle) {
#ifdef _WIN32
    ::shutdown(handle, SD_SEND);
#else
    ::shutdown(handle, SHUT_WR);
#endif
}

#ifdef _WIN32

// Winsock has no pipes to poll: a loopback datagram socket that receives one byte does.
Waker::Waker() {
    init_sockets();
    receiver_ = Socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sender_ = Socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!receiver_.valid() || !sender_.valid()) throw socket_error();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (::bind(receiver_.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(receiver_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::connect(sender_.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0)
        throw socket_error();
    set_non_blocking(sender_.get());
}

Waker::~Waker() = default;

socket_handle Waker::read_handle() const {
    return receiver_.get();
}

void Waker::wake() {
    const char byte = 1;
    ::send(sender_.get(), &byte, 1, 0);
}

#else

Waker::Waker() {
    if (::pipe(fds_) != 0) throw socket_error();
    for (int fd : fds_) set_close_on_exec(fd);
    // A full pipe already holds a wake-up; the writer must never block on it.
    set_non_blocking(fds_[1]);
}

Waker::~Waker() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

socket_handle Waker::read_handle() const {
    return fds_[0];
}

void Waker::wake() {
    const char byte = 1;
    while (::write(fds_[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

#endif

bool wait_for_connection(const Socket& listener, const Waker& waker) {
    pollfd_t fds[2]{};
    fds[0].fd = waker.read_handle();
    fds[0].events = POLLIN;
    fds[1].fd = listener.get();
    fds[1].events = POLLIN;
    for (;;) {
        if (poll_retry(fds, 2, std::chrono::milliseconds(-1)) < 0) {
            // Only a lack of kernel memory makes this wait fail; try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (fds[0].revents != 0) return false;
        if (fds[1].revents != 0) return true;
    }
}

}  // namespace zantrel
