// Stands in for powershell.exe in a throwaway Wine prefix, which has no real PowerShell.
// It records the words it was started with (UTF-8, one per line) to
// %ZANTREL_FAKE_POWERSHELL_DIR%\args.txt and copies the file after -File to script.ps1
// there; then, as %ZANTREL_FAKE_POWERSHELL_MODE% says, it saves a link at
// %ZANTREL_FAKE_POWERSHELL_STAGE% ("save") or fails with a text on standard error ("fail").
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "stand_in_text.hpp"

namespace {

std::wstring env(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

}  // namespace

using zantrel::testing::utf8;

int wmain(int argc, wchar_t** argv) {
    const std::filesystem::path dir = env(L"ZANTREL_FAKE_POWERSHELL_DIR");
    if (dir.empty()) return 70;
    std::ofstream args(dir / "args.txt", std::ios::binary);
    for (int i = 1; i < argc; ++i) {
        args << utf8(argv[i]) << '\n';
        if (std::wstring(argv[i]) == L"-File" && i + 1 < argc)
            std::filesystem::copy_file(argv[i + 1], dir / "script.ps1",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    const std::wstring mode = env(L"ZANTREL_FAKE_POWERSHELL_MODE");
    if (mode == L"save") {
        std::ofstream(std::filesystem::path(env(L"ZANTREL_FAKE_POWERSHELL_STAGE"))) << "new link";
        return 0;
    }
    std::fputs("  Access to the desktop was denied.\r\n", stderr);
    return 1;
}
