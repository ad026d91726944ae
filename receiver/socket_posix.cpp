// The socket calls on Linux and macOS.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "receiver/socket.hpp"
#include "receiver/socket_system.hpp"

namespace zantrel {

namespace socket_system {

int poll_once(PollEntry* entries, std::size_t count, int timeout_ms) {
    pollfd fds[2]{};
    if (count > 2) count = 2;
    for (std::size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].handle;
        fds[i].events = entries[i].write ? POLLOUT : POLLIN;
    }
    int rc = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    for (std::size_t i = 0; i < count; ++i) entries[i].ready = rc > 0 && fds[i].revents != 0;
    return rc;
}

int last_error() {
    return errno;
}

bool would_block(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

bool interrupted(int err) {
    return err == EINTR;
}

OsError error() {
    return os_error_from_errno(errno);
}

void close_handle(socket_handle handle) {
    ::close(handle);
}

void set_non_blocking(socket_handle handle) {
    int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) throw error();
}

void set_close_on_exec(socket_handle handle) {
    ::fcntl(handle, F_SETFD, FD_CLOEXEC);
}

long long receive_once(socket_handle handle, char* buffer, std::size_t size) {
    // Never blocks in the call, even on a socket left in blocking mode.
    return ::recv(handle, buffer, size, MSG_DONTWAIT);
}

long long send_once(socket_handle handle, const char* data, std::size_t size) {
#ifdef MSG_NOSIGNAL
    return ::send(handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
#else
    return ::send(handle, data, size, MSG_DONTWAIT);  // SO_NOSIGPIPE is set
#endif
}

}  // namespace socket_system

namespace sys = socket_system;

void init_sockets() {}

Socket listen_tcp4(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const char* node = host.empty() ? nullptr : host.c_str();
    if (int rc = ::getaddrinfo(node, nullptr, &hints, &found); rc != 0 || found == nullptr) {
        if (rc == EAI_SYSTEM) throw sys::error();
        throw OsError(::gai_strerror(rc));
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);

    Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.valid()) throw sys::error();
    sys::set_close_on_exec(s.get());
    int on = 1;
    // Lets a restarted program bind again while old connections linger in TIME_WAIT; it
    // never lets two sockets listen on the same port.
    if (::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) throw sys::error();
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw sys::error();
    if (::listen(s.get(), SOMAXCONN) != 0) throw sys::error();
    // Accept never blocks: a connection that vanished between poll and accept is skipped.
    sys::set_non_blocking(s.get());
    return s;
}

std::uint16_t local_port(const Socket& socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw sys::error();
    return ntohs(address.sin_port);
}

Socket accept_connection(const Socket& listener) {
#ifdef __linux__
    // Linux sets the flag in the same call, so no child process started meanwhile inherits
    // the connection; macOS has no accept4.
    Socket s(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
#else
    Socket s(::accept(listener.get(), nullptr, nullptr));
    if (s.valid()) sys::set_close_on_exec(s.get());
#endif
    if (!s.valid()) return s;
#ifdef SO_NOSIGPIPE
    int on = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    try {
        // Every read and write waits in poll with a limit, never in the call itself.
        sys::set_non_blocking(s.get());
    } catch (const OsError&) {
        return Socket();
    }
    return s;
}

void shutdown_send(socket_handle handle) {
    ::shutdown(handle, SHUT_WR);
}

void shutdown_both(socket_handle handle) {
    ::shutdown(handle, SHUT_RDWR);
}

Waker::Waker() {
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0) throw sys::error();
    Socket read_end(fds[0]), write_end(fds[1]);
    for (int fd : fds) sys::set_close_on_exec(fd);
    // A full pipe already holds a wake-up; the writer must never block on it.
    sys::set_non_blocking(fds[1]);
    read_ = read_end.release();
    write_ = write_end.release();
}

void Waker::wake() {
    const char byte = 1;
    while (::write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace zantrel
