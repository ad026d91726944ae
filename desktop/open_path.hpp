#pragma once

#include <filesystem>

namespace zantrel {

// Opens `folder` in the platform's file manager and returns at once: the Windows shell's
// default action, `open` on macOS, `xdg-open` elsewhere. The child is not waited for.
// Throws OsError when the file manager can't be started.
void open_path(const std::filesystem::path& folder);

}  // namespace zantrel
