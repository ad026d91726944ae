#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "base/thread_annotations.hpp"
#include "receiver/socket.hpp"

namespace zantrel {

// The threads of a server's connections, one each, with the socket each one serves. They
// run on their own; finished ones are joined as new ones start, and end_all() cuts the
// sockets of those still running and waits for them, so that the program can end with no
// thread of ours left. Any thread may call any member.
class ConnectionThreads : public std::enable_shared_from_this<ConnectionThreads> {
public:
    // What a connection's thread runs. It must call `forget` before it closes its socket, so
    // that end_all() never shuts down a handle the system has given to something else since.
    using Body = std::function<void(const std::function<void()>& forget)>;

    ConnectionThreads() = default;
    ~ConnectionThreads();
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    // Runs `body` on a thread of its own for the connection on `handle`; the socket itself
    // stays with `body`, which closes it. Throws what std::thread throws (no thread could be
    // made); after end_all() or let_go() nothing is started and false is returned. Made with
    // std::make_shared: each thread holds the object until it has ended.
    bool start(socket_handle handle, Body body);

    // Shuts down the sockets of the connections still open, so that every wait on them ends,
    // and waits up to `limit` for their threads to end. True when none is left; threads still
    // running then are let go. No thread is started afterwards.
    bool end_all(std::chrono::milliseconds limit);

    // Lets every thread still running go on alone (detached), for an owner that no longer
    // needs them; nothing is started afterwards. Call it before the owner lets go of this.
    void let_go();

    // Threads started and not yet joined or let go.
    std::size_t running() const;

private:
    void forget(std::uint64_t id);
    void finished(std::uint64_t id);
    std::vector<std::thread> take_finished() REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::condition_variable_any changed_;
    std::uint64_t next_id_ GUARDED_BY(mutex_) = 0;
    bool ending_ GUARDED_BY(mutex_) = false;
    std::map<std::uint64_t, std::thread> threads_ GUARDED_BY(mutex_);
    std::map<std::uint64_t, socket_handle> open_ GUARDED_BY(mutex_);
    std::vector<std::uint64_t> finished_ GUARDED_BY(mutex_);
};

}  // namespace zantrel
