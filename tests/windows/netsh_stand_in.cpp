// Stands in for netsh.exe (Wine's is a stub): appends the words it was started with (UTF-8,
// one per line, then an empty line) to netsh-words.txt beside itself and succeeds.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::ofstream log(std::filesystem::path(self).parent_path() / "netsh-words.txt",
                      std::ios::binary | std::ios::app);
    for (int i = 1; i < argc; ++i) log << utf8(argv[i]) << '\n';
    log << '\n';
    return 0;
}
