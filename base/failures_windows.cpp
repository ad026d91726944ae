// The system's error text on Windows.
#include <windows.h>

#include <string>

#include "base/failures.hpp"

namespace zantrel {

OsError last_os_error() {
    DWORD code = GetLastError();
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return OsError(n ? std::string(buf, n) : "error " + std::to_string(code));
}

}  // namespace zantrel
