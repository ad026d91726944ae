// Atomic writes and random bytes on Linux and macOS.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"

namespace zantrel {

void random_bytes(unsigned char* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw os_error_from_errno(errno);
        }
        got += static_cast<std::size_t>(r);
    }
}

namespace {

// fsync reaches the drive's cache only on macOS; F_FULLFSYNC asks the drive to write it out.
// File systems without it (network shares) answer with an error, and fsync is then the best
// there is.
int sync_to_disk(int fd) {
#ifdef __APPLE__
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return ::fsync(fd);
}

// The new name lives in the folder: until the folder itself is on disk, a power cut can take
// the renamed file back to its temporary name. File systems that can't sync a folder say so
// with EINVAL or ENOTSUP; their names are then as durable as they get.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw os_error_from_errno(errno);
    const int rc = sync_to_disk(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL && err != ENOTSUP) throw os_error_from_errno(err);
}

}  // namespace

void write_file_atomic(const std::filesystem::path& target, std::string_view data,
                       const AtomicWriteOptions& options) {
    const auto folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    int fd = -1;
    std::filesystem::path temp;
    while (fd < 0) {
        temp = folder / (options.temp_prefix + random_hex(8));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(options.mode));
        if (fd < 0 && errno != EEXIST) throw os_error_from_errno(errno);
    }
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw os_error_from_errno(err);
    };
    // The creation mode is filtered by the umask, so the file never has wider rights than
    // asked; set the exact bits. File systems without Unix permissions (FAT on a USB drive)
    // refuse this, and the file is then as the system made it, which is no wider either.
    (void)::fchmod(fd, static_cast<mode_t>(options.mode));
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (w == 0) fail(EIO);
        done += static_cast<std::size_t>(w);
    }
    if (options.sync && sync_to_disk(fd) != 0) fail(errno);
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
    if (options.sync) sync_folder(folder);
}

}  // namespace zantrel
