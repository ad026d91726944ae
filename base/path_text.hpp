#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zantrel {

// A path as UTF-8 text and back, the same on every system (Windows keeps paths in UTF-16,
// so the narrow string() would be the local code page there).
std::string path_text(const std::filesystem::path& path);
std::filesystem::path text_path(std::string_view utf8);

// The path's text in the system's normal form: repeated separators and "." components
// dropped, no trailing separator, "\" as the separator on Windows.
std::string normal_path_text(const std::filesystem::path& path);

// Whether two paths name the same file by the system's rules: their normal forms compared,
// on Windows without regard to case.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zantrel
