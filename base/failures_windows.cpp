// The system's error text on Windows.
#include <windows.h>

#include <string>

#include "base/failures.hpp"

namespace zantrel {

std::string windows_error_text(unsigned long code) {
    // The wide form: the narrow one answers in the local code page, which isn't UTF-8 on
    // most systems (1258 on Vietnamese Windows).
    wchar_t buf[512] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, buf, sizeof buf / sizeof buf[0], nullptr);
    while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r' || buf[n - 1] == L' ')) --n;
    const int bytes = n == 0 ? 0
                             : WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0,
                                                   nullptr, nullptr);
    if (bytes <= 0) return "error " + std::to_string(code);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), bytes, nullptr, nullptr);
    return text;
}

OsError last_os_error() {
    const DWORD code = GetLastError();
    return OsError(windows_error_text(code),
                   std::error_code(static_cast<int>(code), std::system_category()));
}

}  // namespace zantrel
