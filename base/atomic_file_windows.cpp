// Atomic writes and random bytes on Windows.
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <algorithm>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"

#ifdef _MSC_VER
#pragma comment(lib, "bcrypt")
#endif

namespace zantrel {

void random_bytes(unsigned char* out, std::size_t n) {
    if (BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw OsError("the system's random source failed");
}

namespace {

// NTFS keeps names in its journal, and MOVEFILE_WRITE_THROUGH waits for the move; flushing the
// folder as well asks for its entries on disk where the file system supports that. It is
// best effort: many file systems and older Windows versions refuse a folder's flush.
void flush_folder(const std::filesystem::path& folder) {
    HANDLE h = CreateFileW(folder.empty() ? L"." : folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(h);
    CloseHandle(h);
}

}  // namespace

void write_file_atomic(const std::filesystem::path& target, std::string_view data,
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
        if (options.sync) flush_folder(folder);
        return;
    }
}

}  // namespace zantrel
