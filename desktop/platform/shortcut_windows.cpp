// The desktop shortcut on Windows: a shell link made by PowerShell, whose output is decoded
// here.
#include <windows.h>

#include <string>

#include "base/failures.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/platform/shortcut_system.hpp"
#include "lang/lang.hpp"

namespace zantrel {

std::string console_output_text(const std::string& raw) {
    if (raw.empty()) return raw;
    // Redirected output of Windows PowerShell is in the OEM code page.
    const UINT code_page = GetOEMCP();
    const int length = static_cast<int>(raw.size());
    const int units = MultiByteToWideChar(code_page, 0, raw.data(), length, nullptr, 0);
    if (units <= 0) return raw;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(code_page, 0, raw.data(), length, reinterpret_cast<wchar_t*>(wide.data()),
                        units);
    return utf16_to_utf8(wide);
}

std::filesystem::path powershell_program() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length > folder.size()) {
        folder.resize(length);
        length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    if (length == 0 || length > folder.size()) throw last_os_error();
    folder.resize(length);
    return std::filesystem::path(folder) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

std::string default_shortcut_name() {
    return std::string(APP_NAME) + ".lnk";
}

std::filesystem::path create_desktop_shortcut(const std::string& name) {
    return make_shell_link(shortcut_path(name));
}

}  // namespace zantrel
