// The socket calls on Windows (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>
#include <type_traits>

#include "receiver/socket.hpp"
#include "receiver/socket_system.hpp"

// The header spells out the handle's type without Winsock's own header; this stops the build if
// the two ever differ.
static_assert(std::is_same_v<zantrel::socket_handle, SOCKET>);

namespace zantrel {

namespace socket_system {

namespace {

// Winsock takes sizes as int.
int chunk_size(std::size_t size) {
    // A cap is enough because both calls may move fewer bytes than asked: for a 3 GiB text the
    // first send offers 1073741824 bytes, and send_all comes back for the rest.
    return size > 1 << 30 ? 1 << 30 : static_cast<int>(size);
}

}  // namespace

int poll_once(PollEntry* entries, std::size_t count, int timeout_ms) {
    WSAPOLLFD fds[2]{};
    if (count > 2) count = 2;
    for (std::size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].handle;
        fds[i].events = entries[i].write ? POLLOUT : POLLIN;
    }
    int rc = WSAPoll(fds, static_cast<ULONG>(count), timeout_ms);
    // Set on every entry polled, so a time-out or failure leaves no flag from an earlier wait.
    for (std::size_t i = 0; i < count; ++i) entries[i].ready = rc > 0 && fds[i].revents != 0;
    return rc;
}

int last_error() {
    return WSAGetLastError();
}

bool would_block(int err) {
    return err == WSAEWOULDBLOCK;
}

bool interrupted(int) {
    // Signals don't break off Winsock calls as they do on POSIX, so the retry branches in
    // socket.cpp aren't taken here.
    return false;
}

OsError error() {
    return last_os_error();
}

void close_handle(socket_handle handle) {
    closesocket(handle);
}

void set_non_blocking(socket_handle handle) {
    u_long on = 1;
    if (ioctlsocket(handle, FIONBIO, &on) != 0) throw error();
}

void set_close_on_exec(socket_handle handle) {
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
}

long long receive_once(socket_handle handle, char* buffer, std::size_t size) {
    // Winsock has no MSG_DONTWAIT: the call returns at once only if the socket was made
    // non-blocking, as accept_connection does.
    return ::recv(handle, buffer, chunk_size(size), 0);
}

long long send_once(socket_handle handle, const char* data, std::size_t size) {
    return ::send(handle, data, chunk_size(size), 0);
}

}  // namespace socket_system

namespace sys = socket_system;

void init_sockets() {
    static std::once_flag once;
    // If the start throws, call_once leaves the flag unset and the next caller tries again.
    std::call_once(once, [] {
        WSADATA data;
        if (int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
            // WSAStartup returns its error code instead of setting it, so it is stored as the last
            // error before error() is called.
            WSASetLastError(rc);
            throw sys::error();
        }
    });
}

Socket listen_tcp4(const std::string& host, std::uint16_t port) {
    init_sockets();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    // With AI_PASSIVE, a null node means every local IPv4 address.
    const char* node = host.empty() ? nullptr : host.c_str();
    if (int rc = ::getaddrinfo(node, nullptr, &hints, &found); rc != 0 || found == nullptr)
        throw OsError(gai_strerrorA(rc));
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);

    // From here on s owns the handle, so each throw below closes it.
    Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.valid()) throw sys::error();
    sys::set_close_on_exec(s.get());
    int on = 1;
    // Exclusive use: no other program may bind the port while we hold it, and SO_REUSEADDR
    // is never set, since on Windows it would let another socket take the port over.
    if (::setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0)
        throw sys::error();
    if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw sys::error();
    if (::listen(s.get(), SOMAXCONN) != 0) throw sys::error();
    // Accept never blocks: a connection that vanished between poll and accept is skipped.
    sys::set_non_blocking(s.get());
    return s;
}

std::uint16_t local_port(const Socket& socket) {
    sockaddr_in address{};
    int size = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw sys::error();
    // After a bind to port 0 this is the port the system chose, turned from network to host byte
    // order.
    return ntohs(address.sin_port);
}

Socket accept_connection(const Socket& listener) {
    Socket s(::accept(listener.get(), nullptr, nullptr));
    if (!s.valid()) return s;
    sys::set_close_on_exec(s.get());
    try {
        // Every read and write waits in poll with a limit, never in the call itself.
        sys::set_non_blocking(s.get());
    } catch (const OsError&) {
        // s closes the connection on the way out; the caller sees the same invalid Socket as when
        // accept fails.
        return Socket();
    }
    return s;
}

void shutdown_send(socket_handle handle) {
    ::shutdown(handle, SD_SEND);
}

void shutdown_both(socket_handle handle) {
    ::shutdown(handle, SD_BOTH);
}

// Winsock has no pipes to poll: a loopback datagram socket that receives one byte does.
Waker::Waker() {
    init_sockets();
    Socket receiver(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    Socket sender(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!receiver.valid() || !sender.valid()) throw sys::error();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    // Binding to port 0 lets the system choose; getsockname writes the chosen port into address,
    // which the sender then connects to.
    if (::bind(receiver.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(receiver.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::connect(sender.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0)
        throw sys::error();
    sys::set_non_blocking(sender.get());
    // Handed over only after the last step that can throw, since a Waker whose constructor throws
    // gets no destructor call.
    read_ = receiver.release();
    write_ = sender.release();
}

void Waker::wake() {
    // The byte's value doesn't matter, only that its arrival makes the read end ready.
    const char byte = 1;
    ::send(write_, &byte, 1, 0);
}

}  // namespace zantrel
