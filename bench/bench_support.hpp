#pragma once

// Helpers shared by the benchmark programs that drive whole processes over loopback (Linux):
// child processes, plain blocking sockets, peak memory and simple statistics.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zantrel::bench {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to);

// A started program. Its stdin is a pipe that stays open while the object lives (the dev
// server stops at the end of its stdin); its stdout is a pipe read by read_line.
class Child {
public:
    // `env` entries replace or add variables; the rest of the environment is inherited.
    // With `quiet` the child's stderr goes to /dev/null.
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
          bool quiet = false);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // One line of the child's stdout without its newline; empty at the end of output.
    std::string read_line();
    // SIGTERM, then SIGKILL after `grace`; waits for the child to end.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

// VmHWM (peak resident memory) and VmRSS of a process, in bytes; 0 when unreadable.
std::uint64_t peak_rss(pid_t pid);
std::uint64_t current_rss(pid_t pid);

// A blocking TCP connection to 127.0.0.1:port; -1 when refused.
int connect_loopback(std::uint16_t port);
// Sends everything; false when the peer went away.
bool send_all(int fd, std::string_view data);
// Reads until the peer closes; returns what came and sets `first_byte` when the first byte
// arrived.
std::string read_reply(int fd, Clock::time_point& first_byte);

// A listening TCP socket on 127.0.0.1 with a port the system picks.
int listen_loopback(std::uint16_t& port);

double median(std::vector<double> values);
double percentile(std::vector<double> values, double p);

// A temporary folder removed with its contents when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& parent, const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Removes every file inside, keeping the folder.
    void clear() const;

private:
    std::string path_;
};

}  // namespace zantrel::bench
