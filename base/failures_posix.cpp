// The system's error text on Linux and macOS: errno's.
#include <cerrno>

#include "base/failures.hpp"

namespace zantrel {

OsError last_os_error() {
    return os_error_from_errno(errno);
}

}  // namespace zantrel
