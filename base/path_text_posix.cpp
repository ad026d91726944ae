// Path names on Linux and macOS: "/" only, compared byte for byte.
#include "base/path_form.hpp"
#include "base/path_text.hpp"

namespace zantrel {

std::string normal_path_text(const std::filesystem::path& path) {
    return normal_form(path_text(path), false);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return normal_path_text(a) == normal_path_text(b);
}

}  // namespace zantrel
