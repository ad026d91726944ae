#include "desktop/platform/autostart.hpp"

#include "base/path_text.hpp"
#include "desktop/platform/autostart_system.hpp"

namespace zantrel {

namespace fs = std::filesystem;

fs::path Launcher::program() const {
    return words.empty() ? fs::path() : text_path(words.front());
}

Launcher launcher() {
    const fs::path program = own_executable();
    return Launcher{{path_text(program)}, program.parent_path()};
}

}  // namespace zantrel
