// The route and host name lookups on Linux and macOS.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "desktop/ipv4_system.hpp"

namespace zantrel {

namespace {

using Handle = int;
const Handle NO_SOCKET = -1;
void close_handle(Handle h) {
    ::close(h);
}
struct SocketLibrary {};

}  // namespace

}  // namespace zantrel

#include "desktop/ipv4_lookup.inc"
