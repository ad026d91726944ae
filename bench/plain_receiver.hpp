#pragma once

// The baseline of the intake benchmark: what the machine needs for an upload with no checks
// at all. A thread per connection reads the request head, reads the body into one buffer of
// the announced size, writes it to a new file in the folder with one fsync, and answers.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zantrel::bench {

class PlainReceiver {
public:
    explicit PlainReceiver(std::string folder);
    ~PlainReceiver();
    PlainReceiver(const PlainReceiver&) = delete;
    PlainReceiver& operator=(const PlainReceiver&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void accept_loop();
    void serve(int fd);

    std::string folder_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<unsigned> counter_{0};
    std::thread acceptor_;
    std::mutex workers_mutex_;
    std::vector<std::thread> workers_;
};

}  // namespace zantrel::bench
