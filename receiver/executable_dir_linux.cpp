// The running program's folder on Linux.
#include <system_error>

#include "receiver/photo_server.hpp"

namespace zantrel {

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path.parent_path();
}

}  // namespace zantrel
