#include "base/failures.hpp"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zantrel {

OsError os_error_from_errno(int err) {
    return OsError(std::strerror(err));
}

OsError last_os_error() {
#ifdef _WIN32
    DWORD code = GetLastError();
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return OsError(n ? std::string(buf, n) : "error " + std::to_string(code));
#else
    return os_error_from_errno(errno);
#endif
}

}  // namespace zantrel
