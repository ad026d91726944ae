// One copy per user on Linux and macOS: a Unix socket in the user's runtime folder. A later
// start connects, writes "show" and ends; a socket file left by a copy that crashed refuses
// the connection and is replaced.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop/platform/locations.hpp"
#include "desktop/single_instance.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace {

constexpr char SHOW[] = "show\n";
constexpr int WORD_WAIT_MS = 1000;

// A folder of the user's own that nobody else can enter.
bool private_folder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && private_folder(runtime))
        return runtime;
    // Without one (macOS, a bare session): a folder of our own in the temporary folder.
    const std::string own = "/tmp/" + std::string(APP_ID) + "-" + std::to_string(::geteuid());
    ::mkdir(own.c_str(), 0700);
    return private_folder(own) ? own : std::string();
}

bool fill_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

int stream_socket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// True when a running copy answered: it listens on the socket and gets the request to show
// itself. A copy that accepts and goes away before the word arrives still runs; the name is
// not taken from it.
bool hand_over(const sockaddr_un& address) {
    const int fd = stream_socket();
    if (fd < 0) return false;
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (answered) ::send(fd, SHOW, sizeof SHOW - 1, MSG_NOSIGNAL);
    ::close(fd);
    return answered;
}

class SocketInstance : public SingleInstance {
public:
    // Listens on `fd`, bound at `path`; -1: a copy of its own that listens to nothing.
    SocketInstance(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~SocketInstance() override {
        notifier_.reset();
        if (fd_ < 0) return;
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    SocketInstance(const SocketInstance&) = delete;
    SocketInstance& operator=(const SocketInstance&) = delete;

    void listen(std::function<void()> show, std::function<void()>) override {
        if (fd_ < 0) return;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, show] {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            // The word follows the connection at once; a peer that sends nothing is not
            // waited for longer than WORD_WAIT_MS.
            char word[sizeof SHOW] = {};
            pollfd ready{client, POLLIN, 0};
            ssize_t got = -1;
            if (::poll(&ready, 1, WORD_WAIT_MS) == 1)
                got = ::recv(client, word, sizeof word - 1, MSG_DONTWAIT);
            ::close(client);
            if (got == static_cast<ssize_t>(sizeof SHOW - 1) && std::strcmp(word, SHOW) == 0)
                show();
        });
    }

private:
    int fd_;
    std::string path_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::string instance_name() {
    const std::string folder = runtime_folder();
    if (folder.empty()) return folder;
    // Named after the settings folder too: a copy with a home of its own (a test, another
    // profile) keeps its own settings and is a user of its own.
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const unsigned char c : APP_DIR().string()) hash = (hash ^ c) * 0x100000001b3u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return folder + "/" + std::string(APP_ID) + "-" + hex + ".instance";
}

std::unique_ptr<SingleInstance> SingleInstance::claim() {
    const std::string path = instance_name();
    sockaddr_un address{};
    if (!fill_address(path, address)) return std::make_unique<SocketInstance>(-1, "");
    // Two tries: a copy that starts at the same moment may take the name between them.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (hand_over(address)) return nullptr;
        const int fd = stream_socket();
        if (fd < 0) break;
        // Nobody answers there: what is left is a crashed copy's socket file.
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 8) == 0)
            return std::make_unique<SocketInstance>(fd, path);
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) break;
    }
    return std::make_unique<SocketInstance>(-1, "");
}

}  // namespace zantrel
