/*
 * Builds the launch command from the running program's path, and picks the path to name once that
 * file has been replaced.
 */
#include "desktop/platform/autostart.hpp"

#include "base/path_text.hpp"
#include "desktop/platform/autostart_system.hpp"

namespace zantrel {

namespace fs = std::filesystem;

fs::path Launcher::program() const {
    return words.empty() ? fs::path() : text_path(words.front());
}

fs::path installed_executable(const std::optional<fs::path>& target, const fs::path& fallback) {
    if (!target) return fallback;
    constexpr std::string_view DELETED = " (deleted)";
    const std::string text = path_text(*target);
    std::error_code ec;
    // A file whose real name ends this way still exists and keeps its path. Otherwise "/opt/app
    // (deleted)" becomes "/opt/app", if that exists.
    if (!text.ends_with(DELETED) || fs::exists(*target, ec)) return *target;
    const fs::path installed = text_path(text.substr(0, text.size() - DELETED.size()));
    return fs::exists(installed, ec) ? installed : *target;
}

Launcher launcher() {
    const fs::path program = own_executable();
    return Launcher{{path_text(program)}, program.parent_path()};
}

}  // namespace zantrel
