#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zantrel {

struct AtomicWriteOptions {
    // Start of the temporary file's name; a random part follows.
    std::string temp_prefix = ".tmp-";
    // Permission bits of the new file where the platform has them (the temporary file is
    // created with them, so the file never exists with wider rights).
    unsigned mode = 0600;
    // Force the content to stable storage before the rename, and the folder, which holds
    // the new name, after it: once the call returns, a power cut can't lose the file.
    bool sync = false;
};

// Writes `data` to a temporary file created exclusively beside `target`, in one write, then
// renames it onto `target` in one atomic step, replacing any existing file. On any failure
// the temporary file is removed and OsError (the system's text) is thrown; `target` is then
// untouched. The one exception is a folder that can't be synced (`sync`): the file then has its
// new name, but OsError says that it may not survive a power cut. The folder must exist.
void write_file_atomic(const std::filesystem::path& target, std::string_view data,
                       const AtomicWriteOptions& options = {});

// `n` bytes from the system's secure random source. Throws OsError.
void random_bytes(unsigned char* out, std::size_t n);

// Random lower-case hexadecimal digits from the system's secure source (2 per byte).
std::string random_hex(std::size_t bytes);

}  // namespace zantrel
