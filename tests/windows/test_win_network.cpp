// The network's category from Wine's Network List Manager (netprofm), for real.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "desktop/network_category.hpp"
#include "desktop/platform/ipv4.hpp"

namespace zantrel::testing {
namespace {

TEST(WindowsNetwork, TheNetworkListManagerAnswersForTheComputersAddress) {
    const std::string address = local_ip();
    const NetworkCategory category = network_category(address);
    static const char* const NAMES[] = {"unknown", "public", "private", "domain"};
    std::printf("%s: %s\n", address.c_str(), NAMES[static_cast<int>(category)]);
    // An address that no adapter holds, or no address at all, has no network to ask about.
    EXPECT_EQ(network_category("192.0.2.1"), NetworkCategory::unknown);
    EXPECT_EQ(network_category("not an address"), NetworkCategory::unknown);
}

}  // namespace
}  // namespace zantrel::testing
