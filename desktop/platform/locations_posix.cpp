// The home folder on Linux and macOS.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "desktop/platform/locations_system.hpp"

namespace zantrel {

namespace fs = std::filesystem;

// HOME when it is set (an empty value counts as unset: it would make every per-user path
// relative to whatever the working folder is); otherwise the password database's entry for this
// user.
fs::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return fs::path(found->pw_dir);
    return fs::path();
}

}  // namespace zantrel
