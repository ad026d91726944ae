// Whether a folder can be written, on Linux and macOS: the system's own access check, which
// also answers for a read-only file system.
#include <unistd.h>

#include "desktop/folder_access.hpp"

namespace zantrel {

bool folder_writable(const std::filesystem::path& folder) {
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool folder_takes_folders(const std::filesystem::path& parent) {
    return folder_writable(parent);
}

}  // namespace zantrel
