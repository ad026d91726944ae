// Start at sign-in through an entry file, on Linux and macOS.
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/autostart_system.hpp"
#include "desktop/platform/launch_texts.hpp"

namespace zantrel {

namespace fs = std::filesystem;

std::string autostart_command() {
    return join_posix_command(launcher().words);
}

std::string read_autostart() {
    const fs::path file = autostart_file();
    std::error_code ec;
    // Anything at the path counts, even a broken link.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found || ec) return {};
    return path_text(file);
}

void set_autostart(bool enabled) {
    const fs::path file = autostart_file();
    std::error_code ec;
    if (!enabled) {
        fs::remove(file, ec);
        if (ec) throw filesystem_failure(ec, file);
        return;
    }
    const std::string content = autostart_entry_text(launcher());
    fs::create_directories(file.parent_path(), ec);
    if (ec) throw filesystem_failure(ec, file.parent_path());
    write_file_atomic(file, content);
}

}  // namespace zantrel
