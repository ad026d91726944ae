// Path names on Windows: "\" and "/", drives and shares, compared without regard to case.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "base/path_form.hpp"
#include "base/path_text.hpp"

namespace zantrel {

std::string normal_path_text(const std::filesystem::path& path) {
    return normal_form(path_text(path), true);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Windows matches file names without regard to case for every letter, "É" and "é"
    // included, not only for ASCII ones.
    const std::wstring x = text_path(normal_path_text(a)).wstring();
    const std::wstring y = text_path(normal_path_text(b)).wstring();
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace zantrel
