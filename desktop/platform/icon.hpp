#pragma once

#include <QImage>
#include <filesystem>
#include <functional>
#include <vector>

#include "imaging/app_icon.hpp"

namespace zantrel {

// APP_DIR / "app.ico" (16 to 256 pixels), written when nothing exists there yet; an existing
// file is returned as it is. Throws OsError. A call on another thread while the file is
// being written waits for it.
std::filesystem::path ensure_icon_file();

// The same, handing the images it has drawn to `drawn` (16, 24, 32, 48, 64 and 256 pixels,
// as the file holds them) before it encodes and writes them. Not called for an existing file.
std::filesystem::path ensure_icon_file(
    const std::function<void(const std::vector<QImage>&)>& drawn);

// APP_DIR / "app.png" (256 pixels with alpha), written when nothing exists there yet; an
// existing file is returned as it is. Throws OsError.
std::filesystem::path _icon_png();

}  // namespace zantrel
