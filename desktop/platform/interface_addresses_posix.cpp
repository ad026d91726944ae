// The interface list of POSIX systems (Linux, macOS).
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "desktop/platform/interface_addresses.hpp"

namespace zantrel {

std::vector<InterfaceAddress> interface_addresses() {
    std::vector<InterfaceAddress> list;
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) return list;
    for (const ifaddrs* item = first; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
        // Up and running: configured on, and with a link that can carry the phone's packets.
        const unsigned flags = item->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        add_interface_address(list, reinterpret_cast<const unsigned char*>(&address->sin_addr),
                              item->ifa_name ? item->ifa_name : "");
    }
    ::freeifaddrs(first);
    return list;
}

}  // namespace zantrel
