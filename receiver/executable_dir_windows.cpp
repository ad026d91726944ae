// The running program's folder on Windows.
#include <windows.h>

#include <vector>

#include "receiver/photo_server.hpp"

namespace zantrel {

std::filesystem::path executable_dir() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A path that doesn't fit fills the whole buffer and is cut short, so only n below the
        // size is complete; otherwise retry with 520, 1040 and so on.
        if (n < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace zantrel
