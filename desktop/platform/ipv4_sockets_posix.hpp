#pragma once

// The socket calls of Linux and macOS as the lookups behind local_ip (ipv4_lookup.cpp) use
// them: the system's headers, its handle and how to close one. Included by that file alone.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zantrel::ipv4_sockets {

using Handle = int;
inline constexpr Handle NO_SOCKET = -1;

inline void close_handle(Handle handle) {
    ::close(handle);
}

// The sockets need no start here.
struct SocketLibrary {};

}  // namespace zantrel::ipv4_sockets
