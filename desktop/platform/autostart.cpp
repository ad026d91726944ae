#include "desktop/platform/autostart.hpp"

#include <QCoreApplication>
#include <QFile>
#include <system_error>

#include "desktop/platform/autostart_registry.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/locations.hpp"
#include "lang/lang.hpp"
#include "receiver/atomic_file.hpp"
#include "receiver/failures.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <vector>
#endif

namespace zantrel {

namespace fs = std::filesystem;

namespace {

fs::path own_executable() {
#if defined(_WIN32)
    return windows_executable_path();
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    std::error_code ec;
    fs::path resolved = fs::canonical(buffer.data(), ec);
    return ec ? fs::absolute(buffer.data()) : resolved;
#else
    std::error_code ec;
    const fs::path target = fs::read_symlink("/proc/self/exe", ec);
    fs::path fallback;
    if (QCoreApplication::instance() != nullptr)
        fallback = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    return installed_executable(ec ? std::nullopt : std::optional(target), fallback);
#endif
}

// The home folder: Pictures lies directly in it on every system.
fs::path home() {
    return PICTURES().parent_path();
}

[[maybe_unused]] OsError filesystem_failure(const std::error_code& ec, const fs::path& path) {
    return OsError(ec.message() + ": " + path_text(path));
}

[[maybe_unused]] std::string entry_text(const Launcher& command) {
#if defined(__APPLE__)
    return launch_agent_plist(APP_ID, command.words, path_text(command.working_dir));
#else
    return autostart_desktop_entry(APP_NAME, join_posix_command(command.words),
                                   path_text(command.working_dir));
#endif
}

}  // namespace

fs::path Launcher::program() const {
    return words.empty() ? fs::path() : text_path(words.front());
}

fs::path installed_executable(const std::optional<fs::path>& target, const fs::path& fallback) {
    if (!target) return fallback;
    constexpr std::string_view DELETED = " (deleted)";
    const std::string text = path_text(*target);
    std::error_code ec;
    if (!text.ends_with(DELETED) || fs::exists(*target, ec)) return *target;
    const fs::path installed = text_path(text.substr(0, text.size() - DELETED.size()));
    return fs::exists(installed, ec) ? installed : *target;
}

Launcher launcher() {
    const fs::path program = own_executable();
    return Launcher{{path_text(program)}, program.parent_path()};
}

std::string autostart_command() {
#if defined(_WIN32)
    return join_windows_command(launcher().words);
#else
    return join_posix_command(launcher().words);
#endif
}

fs::path autostart_file() {
    const std::string id(APP_ID);
#if defined(__APPLE__)
    return home() / "Library" / "LaunchAgents" / (id + ".plist");
#else
    return home() / ".config" / "autostart" / (id + ".desktop");
#endif
}

std::string read_autostart() {
#if defined(_WIN32)
    return read_run_value(system_registry());
#else
    const fs::path file = autostart_file();
    std::error_code ec;
    // Anything at the path counts, even a broken link.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found || ec) return {};
    return path_text(file);
#endif
}

void set_autostart(bool enabled) {
#if defined(_WIN32)
    write_run_value(system_registry(), enabled, autostart_command());
#else
    const fs::path file = autostart_file();
    std::error_code ec;
    if (!enabled) {
        fs::remove(file, ec);
        if (ec) throw filesystem_failure(ec, file);
        return;
    }
    const std::string content = entry_text(launcher());
    fs::create_directories(file.parent_path(), ec);
    if (ec) throw filesystem_failure(ec, file.parent_path());
    write_file_atomic(file, content);
#endif
}

}  // namespace zantrel
