// The desktop shortcut on freedesktop.org systems: a desktop entry with our icon.
#include "base/path_text.hpp"
#include "desktop/platform/icon.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/shortcut_system.hpp"
#include "lang/lang.hpp"

namespace zantrel {

std::string default_shortcut_name() {
    return std::string(APP_ID) + ".desktop";
}

std::string shortcut_file_text(const Launcher& command) {
    // The icon is asked for here, after the command: it may be written into the settings
    // folder.
    return shortcut_desktop_entry(APP_NAME, join_posix_command(command.words),
                                  path_text(command.working_dir), path_text(_icon_png()));
}

}  // namespace zantrel
