// The desktop shortcut on Windows: a shell link made by PowerShell, whose output is decoded
// here.
#include <windows.h>

#include <string>
#include <system_error>

#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/icon.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/platform/shortcut_system.hpp"
#include "desktop/platform/shortcut_windows.hpp"
#include "lang/lang.hpp"

namespace zantrel {

// Converts in two steps, code page to UTF-16 and then to UTF-8. If the first can't be done, the
// bytes come back unchanged, so a failure message is still available.
std::string console_output_text(const std::string& raw) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (raw.empty()) return raw;
    // Redirected output of Windows PowerShell is in the OEM code page.
    const UINT code_page = GetOEMCP();
    const int length = static_cast<int>(raw.size());
    // Without an output buffer the call only returns the number of UTF-16 units needed.
    const int units = MultiByteToWideChar(code_page, 0, raw.data(), length, nullptr, 0);
    if (units <= 0) return raw;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    // wchar_t is 16 bits wide on Windows, so the char16_t buffer can be filled through the cast.
    MultiByteToWideChar(code_page, 0, raw.data(), length, reinterpret_cast<wchar_t*>(wide.data()),
                        units);
    return utf16_to_utf8(wide);
}

std::filesystem::path powershell_program() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // When the buffer is too small, the returned length includes the terminating null; on success
    // it doesn't. A path of 300 characters first returns 301, the buffer grows to 301, and the
    // second call returns 300.
    if (length > folder.size()) {
        folder.resize(length);
        length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    // Catches a failed call as well as a path that still doesn't fit after the one retry.
    if (length == 0 || length > folder.size()) throw last_os_error();
    // Cuts off the unused nulls, which would otherwise become part of the path.
    folder.resize(length);
    return std::filesystem::path(folder) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

std::string default_shortcut_name() {
    return std::string(APP_NAME) + ".lnk";
}

namespace {

// Makes the shell link `link` through PowerShell, with the icon file as its icon.
std::filesystem::path make_shell_link(const std::filesystem::path& link) {
    const Launcher command = launcher();
    ShellLinkFields fields;
    fields.target = command.words.empty() ? std::string() : command.words[0];
    fields.arguments = command.words.size() > 1 ? command.words[1] : std::string();
    fields.working_dir = path_text(command.working_dir);
    // The stage link gets the same desktop folder as the final link, so the later rename stays
    // within one folder.
    fields.stage_path = path_text(shortcut_path(STAGE_LINK_NAME));
    fields.icon_file = path_text(ensure_icon_file());
    fields.description = std::string(APP_NAME);

    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) throw filesystem_failure(ec, temp);
    WindowsLinkJob job;
    job.link = link;
    // Taken from the text given to the script, so that the script and the rename mean the same
    // file.
    job.stage = text_path(fields.stage_path);
    job.script = temp / (std::string(APP_ID) + "-shortcut.ps1");
    job.script_text = shell_link_script(fields);
    job.powershell = powershell_program();
    return make_windows_link(job, system_process_runner());
}

}  // namespace

// Blocks until PowerShell has ended or run past the job's limit.
std::filesystem::path create_desktop_shortcut(const std::string& name) {
    return make_shell_link(shortcut_path(name));
}

}  // namespace zantrel
