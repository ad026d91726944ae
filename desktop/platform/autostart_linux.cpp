// Start at sign-in on Linux: an XDG autostart entry.
#include <QCoreApplication>
#include <QFile>
#include <optional>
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
    // An error here is passed on as nullopt, which makes installed_executable() return the
    // fallback.
    const fs::path target = fs::read_symlink("/proc/self/exe", ec);
    fs::path fallback;
    // Qt knows the file's path only through an application object. Without one the fallback stays
    // empty, and so does the result if the link can't be read.
    if (QCoreApplication::instance() != nullptr)
        fallback = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    return installed_executable(ec ? std::nullopt : std::optional(target), fallback);
}

fs::path autostart_file() {
    // Pictures lies directly in the home folder.
    return PICTURES().parent_path() / ".config" / "autostart" / (std::string(APP_ID) + ".desktop");
}

std::string autostart_entry_text(const Launcher& command) {
    // The words become one quoted command line here, since the entry holds the command as a single
    // string.
    return autostart_desktop_entry(APP_NAME, join_posix_command(command.words),
                                   path_text(command.working_dir));
}

}  // namespace zantrel
