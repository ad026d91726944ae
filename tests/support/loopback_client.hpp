#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zantrel::test {

// A raw TCP client on 127.0.0.1 that sends bytes exactly as given and reads whatever comes
// back, for checking replies byte for byte. POSIX only.
class LoopbackClient {
public:
    // Connects; throws std::runtime_error when it can't.
    explicit LoopbackClient(std::uint16_t port);
    // The same from the loopback address `from` (any of 127.0.0.0/8 on Linux), so that the
    // server sees a peer address of the test's choosing.
    LoopbackClient(std::uint16_t port, const std::string& from);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Sends all of `bytes`; false when the peer no longer takes them.
    bool send(std::string_view bytes);
    // Ends our sending side (the server sees the end of the request).
    void shutdown_send();

    struct Received {
        std::string bytes;
        bool closed = false;  // the server closed (or reset) the connection
    };
    // Reads until the server closes the connection or `timeout` has passed since the call.
    Received read_all(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int fd_ = -1;
};

// Sends `request`, then reads the whole reply until the server closes.
std::string exchange(std::uint16_t port, std::string_view request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The same from the loopback address `from`.
std::string exchange_from(const std::string& from, std::uint16_t port, std::string_view request,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// `reply` with the value of its Date header replaced by "<date>", after checking that the
// value has the HTTP date form; a malformed date is left in place so that a comparison fails.
std::string mask_date(std::string reply);

}  // namespace zantrel::test
