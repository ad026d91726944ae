/*
 * Starts programs as child processes, talks to servers over loopback TCP, reads memory use from
 * /proc and reduces timings to a median or percentile. A Child is driven through its two pipes
 * from construction to stop(), which the destructor also calls. On the socket side, a descriptor
 * from connect_loopback goes to send_all and then to read_reply, which collects data until the
 * peer closes or receiving fails. Both socket-opening functions hand out raw descriptors that the
 * caller must close. Setup failures for a child, listener or folder throw, while connecting and
 * sending report through their return values.
 */
#include "bench/bench_support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zantrel::bench {

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             bool quiet) {
    int in_pipe[2], out_pipe[2];
    // O_CLOEXEC keeps the original pipe ends out of the executed program. If the child held a copy
    // of its own stdin's write end, it would never see end of input there.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Everything the child needs is prepared before fork: no allocation after it.
    std::vector<std::string> env_text;
    // Variables that `env` also names are skipped, so the override added below is the only entry
    // for that name. PATH=/bin, for example, is compared as PATH.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string name(entry.substr(0, entry.find('=')));
        if (env.count(name) == 0) env_text.emplace_back(entry);
    }
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    // Both arrays point into strings owned elsewhere, so env_text must be complete before the
    // first pointer is taken: a later push_back could move its strings.
    std::vector<char*> envp, args;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
        }
        // execve does no PATH search, so argv[0] must be a path to the program. It returns only on
        // failure, and _exit then skips the exit handlers and stdio flushing copied from the
        // parent.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its copy of the stdout write end, or read_line would block instead of
    // seeing end of file after the child exits.
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
}

Child::~Child() {
    stop();
}

std::string Child::read_line() {
    std::string line;
    char c = 0;
    while (::read(out_, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

void Child::stop(std::chrono::milliseconds grace) {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + grace;
    int status = 0;
    // WNOHANG gives 0 while the child still runs, so this polls every 5 ms until the deadline.
    // After SIGKILL the wait can block, since the signal can't be ignored.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once reaped, the pid may be reused by the system, so it must not be signalled again.
    pid_ = -1;
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
}

namespace {

std::uint64_t status_field(pid_t pid, std::string_view field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // For "VmHWM:  2048 kB", strtoull skips the blanks, reads 2048 and stops at the unit, which
    // gives 2,097,152 bytes.
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtoull(line.c_str() + field.size(), nullptr, 10) * 1024;
    return 0;
}

}  // namespace

std::uint64_t peak_rss(pid_t pid) {
    return status_field(pid, "VmHWM:");
}

std::uint64_t current_rss(pid_t pid) {
    return status_field(pid, "VmRSS:");
}

int connect_loopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. send may take only part of the data, so the rest goes round again.
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string read_reply(int fd, Clock::time_point& first_byte) {
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Left untouched when nothing arrives, so `first_byte` means something only if the reply
        // isn't empty.
        if (reply.empty()) first_byte = Clock::now();
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return reply;
}

int listen_loopback(std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The zeroed port asks the system to pick one; getsockname reads it back after bind.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        throw std::runtime_error("listen failed");
    port = ntohs(addr.sin_port);
    return fd;
}

double median(std::vector<double> values) {
    return percentile(std::move(values), 50);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

TempDir::TempDir(const std::string& parent, const std::string& prefix) {
    std::filesystem::create_directories(parent);
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::clear() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace zantrel::bench
