#pragma once

// What only the freedesktop.org systems have of the per-user folders (locations_linux.cpp).

#include <filesystem>
#include <optional>
#include <string_view>

namespace zantrel {

// The desktop folder that a user-dirs.dirs file (`text`) names in its XDG_DESKTOP_DIR line:
// "$HOME" at its start stands for `home`, a backslash keeps the character after it. Empty
// when the file names none, or names a relative path, which the desktops ignore.
std::optional<std::filesystem::path> user_dirs_desktop(std::string_view text,
                                                       const std::filesystem::path& home);

}  // namespace zantrel
