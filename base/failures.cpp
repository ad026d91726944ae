#include "base/failures.hpp"

#include <cerrno>
#include <cstring>

namespace zantrel {

OsError os_error_from_errno(int err) {
    return OsError(std::strerror(err));
}

}  // namespace zantrel
