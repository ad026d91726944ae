/*
 * Adds waiting and retrying to the single-attempt calls in socket_system. Receiving and sending
 * try the call first, wait in poll only when it would block, then try again. Each wait goes
 * through poll_retry, which hides interruptions by signals. Failures come back as status values,
 * not exceptions.
 */
#include "receiver/socket.hpp"

#include <thread>

#include "receiver/socket_system.hpp"

namespace zantrel {

namespace sys = socket_system;

namespace {

// Waits on a set of handles, retrying after signals with the time that is left. Returns the
// number of ready handles, 0 on time-out, -1 on failure.
int poll_retry(sys::PollEntry* entries, std::size_t count, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    const bool forever = timeout.count() < 0;
    // A fixed deadline keeps repeated signals from stretching the wait: with 500 ms asked and a
    // signal after 200, the next poll gets about 300.
    const auto deadline = clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        int ms = -1;
        if (!forever) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            // A deadline already passed gives 0, never a negative number, which poll would take as
            // no limit.
            ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int rc = sys::poll_once(entries, count, ms);
        if (rc >= 0) return rc;
        if (!sys::interrupted(sys::last_error())) return -1;
    }
}

WaitResult wait_for(socket_handle handle, bool write, std::chrono::milliseconds timeout) {
    sys::PollEntry entry{handle, write};
    int rc = poll_retry(&entry, 1, timeout);
    if (rc < 0) return WaitResult::failed;
    if (rc == 0) return WaitResult::timed_out;
    return WaitResult::ready;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check, moving a socket onto itself would close it.
    if (this != &other) {
        close();
        handle_ = other.release();
    }
    return *this;
}

socket_handle Socket::release() {
    socket_handle h = handle_;
    handle_ = INVALID_SOCKET_HANDLE;
    return h;
}

void Socket::close() {
    // release() clears handle_ first, so a second close, or the destructor later, can't close a
    // number the system has since given to another socket.
    if (valid()) sys::close_handle(release());
}

WaitResult wait_readable(socket_handle handle, std::chrono::milliseconds timeout) {
    return wait_for(handle, false, timeout);
}

WaitResult wait_writable(socket_handle handle, std::chrono::milliseconds timeout) {
    return wait_for(handle, true, timeout);
}

RecvResult recv_some(socket_handle handle, char* buffer, std::size_t size,
                     std::chrono::milliseconds timeout) {
    for (;;) {
        auto n = sys::receive_once(handle, buffer, size);
        if (n > 0) return {IoStatus::ok, static_cast<std::size_t>(n)};
        // Zero means the peer's end only when size is above 0, so callers must pass a buffer with
        // room.
        if (n == 0) return {IoStatus::closed, 0};
        int err = sys::last_error();
        if (sys::interrupted(err)) continue;
        if (!sys::would_block(err)) return {IoStatus::failed, 0};
        switch (wait_readable(handle, timeout)) {
            case WaitResult::ready:
                break;
            case WaitResult::timed_out:
                return {IoStatus::timed_out, 0};
            case WaitResult::failed:
                return {IoStatus::failed, 0};
        }
    }
}

IoStatus send_all(socket_handle handle, std::string_view data, std::chrono::milliseconds timeout) {
    while (!data.empty()) {
        auto n = sys::send_once(handle, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        int err = sys::last_error();
        // The error code counts only when n is negative; a send that moved 0 bytes waits for room,
        // as with a full buffer.
        if (n < 0 && sys::interrupted(err)) continue;
        if (n < 0 && !sys::would_block(err)) return IoStatus::failed;
        switch (wait_writable(handle, timeout)) {
            case WaitResult::ready:
                break;
            case WaitResult::timed_out:
                return IoStatus::timed_out;
            case WaitResult::failed:
                return IoStatus::failed;
        }
    }
    return IoStatus::ok;
}

Waker::~Waker() {
    if (read_ != INVALID_SOCKET_HANDLE) sys::close_handle(read_);
    if (write_ != INVALID_SOCKET_HANDLE) sys::close_handle(write_);
}

socket_handle Waker::read_handle() const {
    return read_;
}

bool wait_for_connection(const Socket& listener, const Waker& waker) {
    sys::PollEntry entries[2] = {{waker.read_handle()}, {listener.get()}};
    for (;;) {
        if (poll_retry(entries, 2, std::chrono::milliseconds(-1)) < 0) {
            // Only a lack of kernel memory makes this wait fail; try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // The waker is checked first, so a wake-up wins over a pending connection. Its byte isn't
        // read here, so it also ends the next wait.
        if (entries[0].ready) return false;
        if (entries[1].ready) return true;
    }
}

}  // namespace zantrel
