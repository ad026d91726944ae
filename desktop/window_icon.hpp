#pragma once

#include <filesystem>

#include <QIcon>

namespace zantrel {

// The icon in the application's icon file (.ico with PNG entries, as ensure_icon_file writes
// it), every size it holds. The entries are read as PNG by name: Qt's own ICO reader lets
// the image reader guess each entry's format, and guessing loads every image-format plugin
// with its libraries (WebP, TIFF, MNG and more), which was the largest cost left on the
// start-up's path. An unreadable file or entry is left out; nothing is thrown.
QIcon icon_from_ico_file(const std::filesystem::path& path);

}  // namespace zantrel
