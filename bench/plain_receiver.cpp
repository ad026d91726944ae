/*
 * Accepts uploads on a loopback socket and stores each body in its own file without looking at its
 * content. accept_loop runs on its own thread and starts a serve thread per connection, which
 * reads the request, writes and syncs the file, then answers 200 or 500. The stop flag and the
 * file counter are atomic because several threads use them. Destruction ends accepting first and
 * then waits for the uploads still under way.
 */
#include "bench/plain_receiver.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "bench/bench_support.hpp"

namespace zantrel::bench {

PlainReceiver::PlainReceiver(std::string folder) : folder_(std::move(folder)) {
    // The listener must exist before the thread starts, since accept_loop uses it at once.
    listener_ = listen_loopback(port_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

PlainReceiver::~PlainReceiver() {
    stopping_ = true;
    // On Linux this wakes a blocked accept4, which then fails and ends the loop. The descriptor is
    // closed only after the join, and from then on workers_ can't grow, so it is walked without
    // the mutex.
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    for (auto& worker : workers_) worker.join();
}

void PlainReceiver::accept_loop() {
    while (!stopping_) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::lock_guard lock(workers_mutex_);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

namespace {

ssize_t receive(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = recv(fd, buffer, size, 0);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

void PlainReceiver::serve(int fd) {
    // The head, and whatever part of the body came with it.
    std::string head;
    char chunk[8192];
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
        const ssize_t n = receive(fd, chunk, sizeof chunk);
        if (n <= 0) {
            close(fd);
            return;
        }
        head.append(chunk, static_cast<std::size_t>(n));
        // Searches the whole head, so a terminator split between two reads is still found.
        end = head.find("\r\n\r\n");
    }
    const auto at = head.find("Content-Length: ");
    const std::size_t length =
        at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 16, nullptr, 10);
    std::unique_ptr<char[]> body(new char[length]);
    // If the first read brings 8,192 bytes and `end` is 296, 7,892 body bytes are already here.
    // Anything beyond the announced length is ignored.
    std::size_t got = std::min(length, head.size() - end - 4);
    std::memcpy(body.get(), head.data() + end + 4, got);
    while (got < length) {
        const ssize_t n = receive(fd, body.get() + got, length - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }

    const std::string path = folder_ + "/plain-" + std::to_string(counter_++);
    // O_EXCL makes an existing name an error, answered with 500, rather than overwriting that
    // file.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = file >= 0;
    for (std::size_t done = 0; ok && done < got;) {
        const ssize_t w = ::write(file, body.get() + done, got - done);
        ok = w > 0;
        if (ok) done += static_cast<std::size_t>(w);
    }
    ok = ok && ::fsync(file) == 0;
    if (file >= 0) ::close(file);
    // The new name is durable only once the folder that holds it is on disk too: part of
    // what storing a photo physically costs, as it is for the real receiver.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);

    const std::string_view reply = ok && got == length
                                       ? "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}"
                                       : "HTTP/1.0 500 Error\r\nContent-Length: 2\r\n\r\n{}";
    send_all(fd, reply);
    shutdown(fd, SHUT_WR);
    close(fd);
}

}  // namespace zantrel::bench
