// Whether a folder can be written, on Windows: the access rights aren't told by the
// attributes, so a file is made there and deleted again by the system when it is closed.
#include <windows.h>

#include <atomic>
#include <string>

#include "desktop/folder_access.hpp"

namespace zantrel {

namespace {

// A name for a probe that no one else uses.
std::filesystem::path probe_in(const std::filesystem::path& folder) {
    static std::atomic<unsigned> probes{0};
    return folder / (L".zantrel-write-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(++probes));
}

}  // namespace

bool folder_writable(const std::filesystem::path& folder) {
    const std::filesystem::path probe = probe_in(folder);
    HANDLE file = CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool folder_takes_folders(const std::filesystem::path& parent) {
    const std::filesystem::path probe = probe_in(parent);
    if (!CreateDirectoryW(probe.c_str(), nullptr)) return false;
    RemoveDirectoryW(probe.c_str());
    return true;
}

}  // namespace zantrel
