// The running program's folder on macOS.
#include <mach-o/dyld.h>

#include <system_error>
#include <vector>

#include "receiver/photo_server.hpp"

namespace zantrel {

std::filesystem::path executable_dir() {
    std::error_code ec;
    uint32_t size = 0;
    // With size 0 the call fails but stores the length it needs in `size`, so the second call has
    // room.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    // Resolves symlinks and ".." parts before the parent is taken.
    auto path = std::filesystem::canonical(buffer.data(), ec);
    return ec ? std::filesystem::path() : path.parent_path();
}

}  // namespace zantrel
