/*
 * Gives the calling process a network stack of its own through unshare(), maps the user's ids when
 * that took a user namespace as well, and sets the loopback interface up with interface ioctls.
 * The steps run in that order, and the first to fail ends the attempt with a text naming it and
 * the system's error. An empty text means success. enter_private_network() keeps the result in one
 * process-wide string that no_private_network() hands out, so the latter tells something only
 * after the former has run.
 */
#include "private_network.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zantrel::testing {
namespace {

std::string failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The kernel takes an id map in one write only, so the text goes out in a single call and a short
// write counts as failure.
bool write_text(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

std::string try_private_network() {
    // Read before unshare(): inside a new user namespace without a map, both calls would return
    // the overflow id instead.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNET) != 0) return failed("unshare(CLONE_NEWNET)");
    } else {
        // Without root, a network namespace can be made only together with a user namespace, which
        // grants the needed capabilities. An unprivileged gid_map is refused until setgroups is
        // denied, hence the order of the writes. For uid 1000 the map reads "1000 1000 1": id
        // inside, id outside, a range of one.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return failed("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        // Mapped to themselves, so that files made in the test belong to the user as usual.
        if (!write_text("/proc/self/setgroups", "deny") ||
            !write_text("/proc/self/uid_map",
                        std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !write_text("/proc/self/gid_map",
                        std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return failed("mapping the user into the new namespace");
    }
    // A new namespace's loopback interface is down.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failed("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so that adding IFF_UP keeps the others.
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // The text is built before close(), which may change errno.
    std::string result = up ? std::string() : failed("bringing up the loopback interface");
    close(fd);
    return result;
}

std::string& failure() {
    static std::string text;
    return text;
}

}  // namespace

void enter_private_network() {
    failure() = try_private_network();
    if (!failure().empty())
        std::fprintf(stderr, "no network namespace of its own: %s\n", failure().c_str());
}

const std::string& no_private_network() {
    return failure();
}

}  // namespace zantrel::testing
