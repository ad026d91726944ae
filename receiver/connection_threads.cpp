#include "receiver/connection_threads.hpp"

#include <utility>

namespace zantrel {

ConnectionThreads::~ConnectionThreads() {
    // Reached once the owner and every thread have let go; a thread that is still listed
    // was let go of too late to be joined.
    for (auto& [id, thread] : threads_)
        if (thread.joinable()) thread.detach();
}

bool ConnectionThreads::start(socket_handle handle, Body body) {
    std::vector<std::thread> done;
    {
        MutexLock lock(mutex_);
        if (ending_) return false;
        done = take_finished();
        const std::uint64_t id = next_id_++;
        // The new thread waits for this lock before it can end, so it is listed first.
        std::shared_ptr<ConnectionThreads> self = shared_from_this();
        std::thread thread([self, id, body = std::move(body)] {
            body([&] { self->forget(id); });
            self->forget(id);
            self->finished(id);
        });
        threads_.emplace(id, std::move(thread));
        open_.emplace(id, handle);
    }
    for (std::thread& thread : done) thread.join();
    return true;
}

void ConnectionThreads::forget(std::uint64_t id) {
    MutexLock lock(mutex_);
    open_.erase(id);
}

void ConnectionThreads::finished(std::uint64_t id) {
    MutexLock lock(mutex_);
    if (threads_.count(id)) finished_.push_back(id);
    changed_.notify_all();
}

std::vector<std::thread> ConnectionThreads::take_finished() {
    std::vector<std::thread> done;
    for (const std::uint64_t id : finished_) {
        auto found = threads_.find(id);
        if (found == threads_.end()) continue;
        done.push_back(std::move(found->second));
        threads_.erase(found);
    }
    finished_.clear();
    return done;
}

bool ConnectionThreads::end_all(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::thread> done;
    bool all_ended = false;
    {
        MutexLock lock(mutex_);
        ending_ = true;
        for (const auto& [id, handle] : open_) shutdown_both(handle);
        while (finished_.size() < threads_.size()) {
            if (changed_.wait_until(mutex_, deadline) == std::cv_status::timeout) break;
        }
        all_ended = finished_.size() >= threads_.size();
        done = take_finished();
        for (auto& [id, thread] : threads_) thread.detach();
        threads_.clear();
    }
    // Each of these has finished its work and is only leaving.
    for (std::thread& thread : done) thread.join();
    return all_ended;
}

void ConnectionThreads::let_go() {
    MutexLock lock(mutex_);
    ending_ = true;
    for (auto& [id, thread] : threads_) thread.detach();
    threads_.clear();
    finished_.clear();
}

std::size_t ConnectionThreads::running() const {
    MutexLock lock(mutex_);
    return threads_.size() - finished_.size();
}

}  // namespace zantrel
