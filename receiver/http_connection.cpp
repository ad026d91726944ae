/*
 * Reads, writes and closes one connection's socket with a limit on each wait. read_some() hands
 * out the leftover bytes in pending_ before it turns to the socket, which keeps the stream in
 * order.
 */
#include "receiver/http_connection.hpp"

#include <algorithm>
#include <cstring>

namespace zantrel {

RecvResult HttpConnection::read_some(char* buffer, std::size_t size) {
    return read_some(buffer, size, timeout_);
}

RecvResult HttpConnection::read_some(char* buffer, std::size_t size,
                                     std::chrono::milliseconds wait) {
    if (!pending_.empty()) {
        // Leftovers aren't topped up from the socket: with 10 bytes pending and room for 4096, the
        // call returns 10.
        std::size_t n = std::min(size, pending_.size());
        std::memcpy(buffer, pending_.data(), n);
        pending_.erase(0, n);
        return {IoStatus::ok, n};
    }
    return receive(buffer, size, wait);
}

void HttpConnection::write(std::string_view data) {
    if (send_all(socket_.get(), data, timeout_) != IoStatus::ok)
        throw ConnectionClosed("the reply could not be written");
}

void HttpConnection::close_gracefully(std::chrono::milliseconds linger) {
    using clock = std::chrono::steady_clock;
    shutdown_send(socket_.get());
    const auto deadline = clock::now() + linger;
    char sink[16 * 1024];
    for (;;) {
        // Each wait gets what remains of the linger time, so a peer that trickles bytes can't
        // prolong it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) break;
        if (recv_some(socket_.get(), sink, sizeof sink, left).status != IoStatus::ok) break;
    }
    socket_.close();
}

}  // namespace zantrel
