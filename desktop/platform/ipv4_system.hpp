#pragma once

// The lookups behind local_ip (ipv4_lookup.cpp, on the socket calls of the system's
// ipv4_sockets_*.hpp). Each answers an address's dotted text, or "" when it finds none.

#include <string>
#include <string_view>

namespace zantrel {

// This computer's address on the route to `probe` (a datagram socket connected there, which
// sends nothing).
std::string route_address(std::string_view probe);

// The first IPv4 address the host name resolves to.
std::string host_name_address();

}  // namespace zantrel
