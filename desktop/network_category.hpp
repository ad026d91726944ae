#pragma once

#include <string>

namespace zantrel {

// How Windows classes a network: on a public one its firewall blocks what comes from other
// devices, so the phone can't reach the program.
enum class NetworkCategory { unknown, public_network, private_network, domain_network };

// The category of the network that the adapter holding `address` (dotted IPv4) is connected
// to, from the Network List Manager; unknown when it can't be told, and on every other
// system. It may take a while: call it off the UI thread.
NetworkCategory network_category(const std::string& address);

// Whether network_category can ever tell anything here (Windows only); elsewhere it is not
// asked at all.
#ifdef _WIN32
inline constexpr bool NETWORK_CATEGORY_KNOWN = true;
#else
inline constexpr bool NETWORK_CATEGORY_KNOWN = false;
#endif

}  // namespace zantrel
