/*
 * Collects addresses for the per-system interface listings, comparing them by their dotted text.
 */
#include "desktop/platform/interface_addresses.hpp"

#include <algorithm>
#include <utility>

#include "desktop/platform/ipv4.hpp"

namespace zantrel {

void add_interface_address(std::vector<InterfaceAddress>& list, const unsigned char bytes[4],
                           std::string name) {
    std::string text = ipv4_text({bytes[0], bytes[1], bytes[2], bytes[3]});
    // The first interface to report an address keeps it; a later duplicate is dropped together
    // with its name.
    const bool known = std::any_of(list.begin(), list.end(), [&](const InterfaceAddress& item) {
        return item.address == text;
    });
    if (!known) list.push_back({std::move(text), std::move(name)});
}

}  // namespace zantrel
