// Stands in for netsh.exe (Wine's is a stub): appends the words it was started with (UTF-8,
// one per line, then an empty line) to netsh-words.txt beside itself and succeeds.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "stand_in_text.hpp"

using zantrel::testing::utf8;

int wmain(int argc, wchar_t** argv) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::ofstream log(std::filesystem::path(self).parent_path() / "netsh-words.txt",
                      std::ios::binary | std::ios::app);
    for (int i = 1; i < argc; ++i) log << utf8(argv[i]) << '\n';
    log << '\n';
    return 0;
}
