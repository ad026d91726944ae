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

// An operating-system call failed; the message is the system's own text.
class OsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed file-system call of std::filesystem: its message and the path it failed on.
OsError filesystem_failure(const std::error_code& ec, const std::filesystem::path& path);

// Builds an OsError from errno (POSIX) or GetLastError (Windows) with the system's text.
OsError os_error_from_errno(int err);
OsError last_os_error();
// The system's text, in UTF-8, for a Windows error code (defined on Windows only).
std::string windows_error_text(unsigned long code);

}  // namespace zantrel
