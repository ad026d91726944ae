#pragma once

// The socket calls of Windows (Winsock 2) as the lookups behind local_ip (ipv4_lookup.cpp)
// use them: the system's headers, its handle and how to close one. Included by that file
// alone.

#include <winsock2.h>
#include <ws2tcpip.h>

namespace zantrel::ipv4_sockets {

using Handle = SOCKET;
inline constexpr Handle NO_SOCKET = INVALID_SOCKET;

inline void close_handle(Handle handle) {
    closesocket(handle);
}

// Winsock is started for the length of each lookup.
struct SocketLibrary {
    SocketLibrary() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketLibrary() { WSACleanup(); }
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
};

}  // namespace zantrel::ipv4_sockets
