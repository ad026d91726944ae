#pragma once

#include <string>

#include "receiver/socket.hpp"

namespace zantrel {

// The IPv4 address of the other end of a connected socket in dotted-decimal form; empty
// when the system can't tell it or the peer isn't IPv4.
std::string peer_ipv4(socket_handle handle);

}  // namespace zantrel
