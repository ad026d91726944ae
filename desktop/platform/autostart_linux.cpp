// Start at sign-in on Linux: an XDG autostart entry.
#include <system_error>

#include "base/path_text.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/autostart_system.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/locations.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace fs = std::filesystem;

fs::path own_executable() {
    std::error_code ec;
    fs::path resolved = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : resolved;
}

fs::path autostart_file() {
    // Pictures lies directly in the home folder.
    return PICTURES().parent_path() / ".config" / "autostart" / (std::string(APP_ID) + ".desktop");
}

std::string autostart_entry_text(const Launcher& command) {
    return autostart_desktop_entry(APP_NAME, join_posix_command(command.words),
                                   path_text(command.working_dir));
}

}  // namespace zantrel
