#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zantrel {

// The photo's data can't be accepted; the message goes to the phone as it stands.
class InvalidPhotoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operating-system call failed; the message is the system's own text, and the code,
// where one is known, says which failure it was (errno's or the system's own number).
class OsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    OsError(const std::string& message, std::error_code code)
        : std::runtime_error(message), code_(code) {}
    // Empty (value 0) when the failure came without one.
    const std::error_code& code() const noexcept { return code_; }

private:
    std::error_code code_;
};

// A failed file-system call of std::filesystem: its message and the path it failed on.
OsError filesystem_failure(const std::error_code& ec, const std::filesystem::path& path);

// Builds an OsError from errno (POSIX) or GetLastError (Windows) with the system's text.
OsError os_error_from_errno(int err);
OsError last_os_error();
// The system's text, in UTF-8, for a Windows error code (defined on Windows only).
std::string windows_error_text(unsigned long code);

}  // namespace zantrel
