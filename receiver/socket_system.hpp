#pragma once

// The system's socket calls that differ between Winsock and POSIX, one implementation per
// system (socket_windows.cpp, socket_posix.cpp), so that the waiting and retrying logic in
// socket.cpp is written once. No system header here.

#include <cstddef>

#include "base/failures.hpp"
#include "receiver/socket.hpp"

namespace zantrel::socket_system {

// One handle to wait on: for reading, or for writing when `write` is set. `ready` tells
// afterwards whether anything (data, room, an error, the end) happened on it.
struct PollEntry {
    socket_handle handle = INVALID_SOCKET_HANDLE;
    bool write = false;
    bool ready = false;
};

// One wait on at most two handles: the number of ready ones, 0 on time-out, -1 on failure
// (see last_error). A negative `timeout_ms` waits without a limit.
int poll_once(PollEntry* entries, std::size_t count, int timeout_ms);

// The last failure of a socket call, and what it means.
int last_error();
bool would_block(int err);
bool interrupted(int err);
OsError error();

void close_handle(socket_handle handle);
void set_non_blocking(socket_handle handle);
void set_close_on_exec(socket_handle handle);

// One receive or send that never blocks in the call and never raises SIGPIPE: the bytes
// moved, 0 for the peer's end (receive only), < 0 on failure (see last_error).
long long receive_once(socket_handle handle, char* buffer, std::size_t size);
long long send_once(socket_handle handle, const char* data, std::size_t size);

}  // namespace zantrel::socket_system
