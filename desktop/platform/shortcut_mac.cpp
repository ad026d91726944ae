// The desktop shortcut on macOS: a .command script that Finder runs.
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/shortcut_system.hpp"
#include "lang/lang.hpp"

namespace zantrel {

std::string default_shortcut_name() {
    return std::string(APP_NAME) + ".command";
}

std::string shortcut_file_text(const Launcher& command) {
    return mac_command_script(join_posix_command(command.words));
}

}  // namespace zantrel
