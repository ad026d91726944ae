#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zantrel {

// The launch command: one word, the absolute path of the running executable, and the folder
// that holds it.
struct Launcher {
    std::vector<std::string> words;  // UTF-8
    std::filesystem::path working_dir;

    std::filesystem::path program() const;
};

Launcher launcher();

// The executable to name in entries, from the target of /proc/self/exe, or nothing when that
// can't be read. Once the running file has been replaced (a package upgrade), the target
// reads "<path> (deleted)"; the installed program is then the file at <path>, when there is
// one. Nothing read: `fallback`.
std::filesystem::path installed_executable(const std::optional<std::filesystem::path>& target,
                                           const std::filesystem::path& fallback);

// The launch command as one string: Microsoft C runtime quoting on Windows, POSIX shell
// quoting elsewhere. Built anew at every call.
std::string autostart_command();

// The start-up entry file on macOS (a launch agent) and Linux (an XDG autostart entry);
// empty on Windows, where the entry is a registry value.
std::filesystem::path autostart_file();

// The current entry: on Windows the Run value's data (every failure reads as none), elsewhere
// the path of the entry file when something exists there. Empty when there is none.
std::string read_autostart();

// Writes the entry (true) or removes it (false; a missing entry is no failure). Throws
// OsError.
void set_autostart(bool enabled);

}  // namespace zantrel
