#pragma once

#include <stdexcept>
#include <string>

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

// Builds an OsError from errno (POSIX) or GetLastError (Windows) with the system's text.
OsError os_error_from_errno(int err);
OsError last_os_error();

}  // namespace zantrel
