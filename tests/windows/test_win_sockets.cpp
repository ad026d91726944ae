// Winsock for real: the listening socket holds its port against every other process.
#include <gtest/gtest.h>

#include <string>

#include "receiver/socket.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

TEST(WindowsSockets, ASecondProcessCannotTakeTheListeningPort) {
    init_sockets();
    std::uint16_t port = 0;
    {
        Socket listener = listen_tcp4("0.0.0.0", 0);
        port = local_port(listener);
        ASSERT_NE(port, 0);
        // Neither a plain bind nor one with SO_REUSEADDR may share or steal the port.
        EXPECT_EQ(run_probe({L"bind", std::to_wstring(port)}), 3);
    }
    // Once it is closed the port is free again, so the refusal above was the listener's.
    EXPECT_EQ(run_probe({L"bind", std::to_wstring(port)}), 0);
}

TEST(WindowsSockets, ABusyPortIsAnErrorWithTheSystemsText) {
    init_sockets();
    Socket first = listen_tcp4("0.0.0.0", 0);
    try {
        Socket second = listen_tcp4("0.0.0.0", local_port(first));
        ADD_FAILURE() << "a second listener took the port";
    } catch (const std::exception& failure) {
        EXPECT_FALSE(std::string(failure.what()).empty());
    }
}

}  // namespace
}  // namespace zantrel::testing
