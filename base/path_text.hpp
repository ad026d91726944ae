#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zantrel {

// A path as UTF-8 text and back, the same on every system (Windows keeps paths in UTF-16,
// so the narrow string() would be the local code page there).
std::string path_text(const std::filesystem::path& path);
std::filesystem::path text_path(std::string_view utf8);

}  // namespace zantrel
