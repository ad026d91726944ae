#include "base/atomic_file.hpp"

#include <algorithm>
#include <cerrno>

#include "base/failures.hpp"

#ifdef _WIN32
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>
#ifdef _MSC_VER
#pragma comment(lib, "bcrypt")
#endif
#else
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zantrel {

namespace {

void random_bytes(unsigned char* out, std::size_t n) {
#ifdef _WIN32
    if (BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw OsError("the system's random source failed");
#else
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw os_error_from_errno(errno);
        }
        got += static_cast<std::size_t>(r);
    }
#endif
}

#ifdef _WIN32
void write_windows(const std::filesystem::path& target, std::string_view data,
                   const AtomicWriteOptions& options) {
    const auto folder = target.parent_path();
    for (;;) {
        auto temp = folder / (options.temp_prefix + random_hex(8));
        HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            throw last_os_error();
        }
        bool ok = true;
        OsError failure("");
        std::size_t done = 0;
        while (ok && done < data.size()) {
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(h, data.data() + done, chunk, &written, nullptr)) {
                ok = false;
                failure = last_os_error();
            } else if (written == 0) {
                ok = false;
                failure = OsError("the file could not be written");
            }
            done += written;
        }
        if (ok && options.sync && !FlushFileBuffers(h)) {
            ok = false;
            failure = last_os_error();
        }
        if (!CloseHandle(h) && ok) {
            ok = false;
            failure = last_os_error();
        }
        if (ok && !MoveFileExW(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            ok = false;
            failure = last_os_error();
        }
        if (!ok) {
            DeleteFileW(temp.c_str());
            throw failure;
        }
        return;
    }
}
#else
void write_posix(const std::filesystem::path& target, std::string_view data,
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
    if (options.sync && ::fsync(fd) != 0) fail(errno);
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
}
#endif

}  // namespace

std::string random_hex(std::size_t bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    random_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out.push_back(DIGITS[c >> 4]);
        out.push_back(DIGITS[c & 15]);
    }
    return out;
}

void write_file_atomic(const std::filesystem::path& target, std::string_view data,
                       const AtomicWriteOptions& options) {
#ifdef _WIN32
    write_windows(target, data, options);
#else
    write_posix(target, data, options);
#endif
}

}  // namespace zantrel
