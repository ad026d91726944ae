// The route and host name lookups on Windows (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "desktop/ipv4_system.hpp"

namespace zantrel {

namespace {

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

}  // namespace

}  // namespace zantrel

#include "desktop/ipv4_lookup.inc"
