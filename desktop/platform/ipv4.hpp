#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zantrel {

using Ipv4 = std::array<std::uint8_t, 4>;

// Parses the strict dotted-decimal form: four parts of one to three ASCII digits, no
// leading zero except in "0", each at most 255, nothing else (no sign, space, prefix
// length, hexadecimal, octal or shortened form). Every address in the range is accepted.
std::optional<Ipv4> parse_ipv4(std::string_view text);

// The canonical dotted-decimal text of an address.
std::string ipv4_text(const Ipv4& address);

// The address to probe the route with. Connecting a datagram socket sends nothing, so any
// address outside the local networks will do; this one is reserved for documentation.
inline constexpr std::string_view ROUTE_PROBE_ADDRESS = "198.51.100.1";

// This computer's IPv4 address as the route to `probe` would use it; failing that the
// address the host name resolves to; failing that "127.0.0.1". Never fails.
std::string local_ip(std::string_view probe = ROUTE_PROBE_ADDRESS);

}  // namespace zantrel
