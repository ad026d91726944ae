// The lookups behind local_ip, written once with the socket calls that Winsock and POSIX
// share. The system's headers, its socket handle, how to close one and whether the socket
// library must be started come from the header that the build names in ZANTREL_IPV4_SOCKETS:
// ipv4_sockets_posix.hpp or ipv4_sockets_windows.hpp.
#include "desktop/platform/ipv4_system.hpp"

#include ZANTREL_IPV4_SOCKETS

namespace zantrel {

namespace {

using ipv4_sockets::close_handle;
using ipv4_sockets::Handle;
using ipv4_sockets::NO_SOCKET;
using ipv4_sockets::SocketLibrary;

// Closes the probe socket on every path.
struct ProbeSocket {
    Handle handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ~ProbeSocket() {
        if (handle != NO_SOCKET) close_handle(handle);
    }
};

std::string address_text(const in_addr& address) {
    char buffer[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

}  // namespace

std::string route_address(std::string_view probe) {
    [[maybe_unused]] const SocketLibrary library;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(80);
    const std::string probe_text(probe);
    if (inet_pton(AF_INET, probe_text.c_str(), &target.sin_addr) != 1) return {};
    ProbeSocket sock;
    if (sock.handle == NO_SOCKET) return {};
    if (connect(sock.handle, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return {};
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(sock.handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
    return address_text(local.sin_addr);
}

std::string host_name_address() {
    [[maybe_unused]] const SocketLibrary library;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return {};
    std::string text;
    if (found->ai_addr != nullptr && found->ai_family == AF_INET)
        text = address_text(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
    freeaddrinfo(found);
    return text;
}

}  // namespace zantrel
