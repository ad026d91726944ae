// Start at sign-in on macOS: a launch agent.
#include <mach-o/dyld.h>

#include <system_error>
#include <vector>

#include "base/path_text.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/autostart_system.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/locations.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace fs = std::filesystem;

fs::path own_executable() {
    uint32_t size = 0;
    // With no buffer this call fails on purpose and writes the needed size, which sizes the buffer
    // for the second call.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    std::error_code ec;
    fs::path resolved = fs::canonical(buffer.data(), ec);
    // canonical() resolves symbolic links and ".." parts; if it fails, the path is made absolute
    // with its links left in.
    return ec ? fs::absolute(buffer.data()) : resolved;
}

fs::path autostart_file() {
    // Pictures lies directly in the home folder.
    return PICTURES().parent_path() / "Library" / "LaunchAgents" / (std::string(APP_ID) + ".plist");
}

std::string autostart_entry_text(const Launcher& command) {
    // The words are handed over as a list, without shell quoting.
    return launch_agent_plist(APP_ID, command.words, path_text(command.working_dir));
}

}  // namespace zantrel
