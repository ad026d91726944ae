#pragma once

#include <string>
#include <vector>

namespace zantrel {

// One IPv4 address of this computer and the interface that holds it.
struct InterfaceAddress {
    std::string address;  // dotted-decimal
    std::string name;     // the name the system shows for the interface, UTF-8
};

// The IPv4 addresses of every interface that is up and is not a loopback interface, in the
// order the system lists them, each address once. Empty when the system can't tell.
std::vector<InterfaceAddress> interface_addresses();

// Adds `address` of the interface `name` unless the list holds that address already.
void add_interface_address(std::vector<InterfaceAddress>& list, const unsigned char bytes[4],
                           std::string name);

}  // namespace zantrel
