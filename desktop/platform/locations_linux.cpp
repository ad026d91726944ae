// The settings folders on freedesktop.org systems, and the desktop folder that the user's
// desktop shows: the one its user-dirs.dirs names, localised ("$HOME/Màn hình nền") or moved.
#include "desktop/platform/locations_linux.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/platform/locations_system.hpp"

namespace zantrel {

namespace fs = std::filesystem;

namespace {

inline constexpr std::string_view DESKTOP_KEY = "XDG_DESKTOP_DIR";
inline constexpr std::string_view HOME_WORD = "$HOME";

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The shell word of a line's value: quoted or bare, with its backslashes taken off.
std::string unquoted(std::string_view value) {
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (quoted) value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

// $XDG_CONFIG_HOME when it names an absolute folder, as the base directory rules say;
// else home/.config.
fs::path config_home(const fs::path& home) {
    if (const char* set = std::getenv("XDG_CONFIG_HOME"); set && *set == '/') return fs::path(set);
    return home / ".config";
}

}  // namespace

std::optional<fs::path> user_dirs_desktop(std::string_view text, const fs::path& home) {
    std::optional<fs::path> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim_blanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#' ||
            line.substr(0, DESKTOP_KEY.size()) != DESKTOP_KEY)
            continue;
        const std::string_view rest = trim_blanks(line.substr(DESKTOP_KEY.size()));
        if (rest.empty() || rest.front() != '=') continue;
        std::string value = unquoted(trim_blanks(rest.substr(1)));
        if (std::string_view(value).substr(0, HOME_WORD.size()) == HOME_WORD &&
            (value.size() == HOME_WORD.size() || value[HOME_WORD.size()] == '/')) {
            const std::string below = value.substr(HOME_WORD.size());
            found = below.find_first_not_of('/') == std::string::npos
                        ? home
                        : home / fs::path(below.substr(below.find_first_not_of('/')));
        } else if (!value.empty() && value.front() == '/') {
            found = fs::path(value);
        } else {
            continue;
        }
        // The last line for the key counts, as it does when the shell reads the file.
    }
    return found;
}

fs::path settings_root(const fs::path& home) {
    return home / ".config";
}

fs::path system_desktop_dir(const fs::path& home) {
    std::ifstream in(config_home(home) / "user-dirs.dirs", std::ios::binary);
    if (in) {
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        if (auto desktop = user_dirs_desktop(text, home)) return *desktop;
    }
    return home / "Desktop";
}

}  // namespace zantrel
