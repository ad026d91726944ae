/*
 * Converts IPv4 addresses between text and bytes, and finds the address under which this machine
 * is reachable. The search asks the routing table first, then the host name, and settles for
 * loopback. Each lookup reports failure as an empty string, which is what moves the search on to
 * the next.
 */
#include "desktop/ipv4.hpp"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zantrel {

std::optional<Ipv4> parse_ipv4(std::string_view text) {
    Ipv4 address{};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < address.size(); ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        // The limit of three digits keeps the value at 999 or less, so it can't overflow; a fourth
        // digit then fails as a missing dot or as trailing text.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || value > 255) return std::nullopt;
        // Some parsers read a leading zero as octal, so "010" is refused while a single "0" stays
        // valid.
        if (digits > 1 && text[start] == '0') return std::nullopt;
        address[part] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size()) return std::nullopt;
    return address;
}

std::string ipv4_text(const Ipv4& address) {
    std::string text;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(address[i]);
    }
    return text;
}

namespace {

#ifdef _WIN32
using Handle = SOCKET;
const Handle NO_SOCKET = INVALID_SOCKET;
void close_handle(Handle h) {
    closesocket(h);
}
struct SocketLibrary {
    SocketLibrary() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketLibrary() { WSACleanup(); }
};
#else
using Handle = int;
const Handle NO_SOCKET = -1;
void close_handle(Handle h) {
    ::close(h);
}
struct SocketLibrary {};
#endif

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

std::string route_address(std::string_view probe) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(80);
    const std::string probe_text(probe);
    if (inet_pton(AF_INET, probe_text.c_str(), &target.sin_addr) != 1) return {};
    ProbeSocket sock;
    if (sock.handle == NO_SOCKET) return {};
    // Connecting a UDP socket sends no packet. It makes the system choose a route and with it the
    // local address, which getsockname then reads.
    if (connect(sock.handle, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return {};
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(sock.handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
    return address_text(local.sin_addr);
}

std::string host_name_address() {
    char name[256] = {};
    // The last byte is held back so that a name cut to fit still ends in a zero.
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

}  // namespace

std::string local_ip(std::string_view probe) {
    // Declared first so that Winsock stays started until both lookups are done; on other systems
    // the object is empty.
    [[maybe_unused]] const SocketLibrary library;
    std::string address = route_address(probe);
    if (address.empty()) address = host_name_address();
    if (address.empty()) address = "127.0.0.1";
    return address;
}

}  // namespace zantrel
