/*
 * Converts paths to and from UTF-8 and reduces path text to a normal form by splitting it at
 * separators and joining the parts again. Only the text is used, never the disk, and ".." stays:
 * "/a//./b/" becomes "/a/b", while "a/../b" is unchanged.
 */
#include "base/path_text.hpp"

#include <algorithm>

#include "base/path_form.hpp"

namespace zantrel {

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path text_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string normal_form(std::string text, bool windows) {
    const char sep = windows ? '\\' : '/';
    if (windows)
        for (char& c : text)
            if (c == '/') c = '\\';
    std::string prefix;  // drive, UNC share or root, kept as it stands
    std::size_t i = 0;
    if (windows && text.size() >= 2 && text[1] == ':') prefix = text.substr(0, 2), i = 2;
    if (windows && i == 0 && text.starts_with("\\\\")) {
        prefix.assign(2, '\\');
        i = 2;
    } else if (i < text.size() && text[i] == sep) {
        // The position stays on the separator, which the loop then drops as an empty part. Kept in
        // the prefix, it tells "C:\a" from "C:a".
        prefix += sep;
    }
    std::string out;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find(sep, i), text.size());
        const std::string_view part = std::string_view(text).substr(i, end - i);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += sep;
            out += part;
        }
        i = end + 1;
    }
    // An empty text or "./" leaves nothing to join and means the current folder.
    if (prefix.empty() && out.empty()) return ".";
    return prefix + out;
}

}  // namespace zantrel
