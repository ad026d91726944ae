// The desktop shortcut as a file of our own making, on Linux and macOS.
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/process.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/platform/shortcut_system.hpp"

namespace zantrel {

namespace fs = std::filesystem;

namespace {

// "gio" normally answers at once; the limit only keeps a stuck one from holding the window.
constexpr std::chrono::milliseconds GIO_LIMIT{30000};
constexpr unsigned SHORTCUT_MODE = 0755;

void mark_trusted(const fs::path& link) {
    ProcessRequest request;
    request.program = "gio";
    request.args = {"set", path_text(link), "metadata::trusted", "true"};
    request.capture = true;
    request.limit = GIO_LIMIT;
    try {
        // Whether the desktop trusts the entry is its own business; the file is made.
        system_process_runner().run(request);
    } catch (const OsError&) {
    } catch (const ChildProcessError&) {
    }
}

}  // namespace

fs::path create_desktop_shortcut(const std::string& name) {
    const fs::path link = shortcut_path(name);
    const std::string content = shortcut_file_text(launcher());
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    if (ec) throw filesystem_failure(ec, link.parent_path());
    AtomicWriteOptions options;
    options.mode = SHORTCUT_MODE;
    write_file_atomic(link, content, options);
    mark_trusted(link);
    return link;
}

std::string console_output_text(const std::string& raw) {
    return raw;
}

}  // namespace zantrel
