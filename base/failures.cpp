/*
 * Builds OsError values, text plus code, for callers to throw.
 */
#include "base/failures.hpp"

#include <cerrno>
#include <cstring>

#include "base/path_text.hpp"

namespace zantrel {

OsError filesystem_failure(const std::error_code& ec, const std::filesystem::path& path) {
    return OsError(ec.message() + ": " + path_text(path), ec);
}

OsError os_error_from_errno(int err) {
    // errno holds POSIX numbers even on Windows, hence generic_category, not system_category.
    return OsError(std::strerror(err), std::error_code(err, std::generic_category()));
}

}  // namespace zantrel
