#include "receiver/peer_address.hpp"

// The socket headers differ by name only; the call is the same on every system.
#ifdef _WIN32
#include <winsock2.h>
using peer_length = int;
#else
#include <netinet/in.h>
#include <sys/socket.h>
using peer_length = socklen_t;
#endif

namespace zantrel {

std::string peer_ipv4(socket_handle handle) {
    sockaddr_in peer{};
    peer_length size = sizeof peer;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        peer.sin_family != AF_INET)
        return {};
    // The address is stored in network order, which is the order it is written in.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&peer.sin_addr);
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) text += '.';
        text += std::to_string(bytes[i]);
    }
    return text;
}

}  // namespace zantrel
