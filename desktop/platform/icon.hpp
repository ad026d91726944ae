#pragma once

#include <QImage>
#include <filesystem>

namespace zantrel {

// The logo drawn anew at `size` x `size`: a rounded square with a vertical green gradient
// bearing a white six-bladed iris. Non-premultiplied RGBA, 8 bits a channel.
QImage app_icon(int size = 256);

// The drawing before its reduction: 4 * size pixels square, every pixel either fully
// transparent or fully opaque. app_icon(size) is this, shrunk with a Lanczos filter.
QImage icon_canvas(int size);

// APP_DIR / "app.ico" (16 to 256 pixels), written when nothing exists there yet; an existing
// file is returned as it is. Throws OsError.
std::filesystem::path ensure_icon_file();

// APP_DIR / "app.png" (256 pixels with alpha), written when nothing exists there yet; an
// existing file is returned as it is. Throws OsError.
std::filesystem::path _icon_png();

}  // namespace zantrel
