#pragma once

#include <QImage>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zantrel {

// The logo drawn anew at `size` x `size`: a rounded square with a vertical green gradient
// bearing a white six-bladed iris. Non-premultiplied RGBA, 8 bits a channel.
QImage app_icon(int size = 256);

// The drawing before its reduction: 4 * size pixels square, every pixel either fully
// transparent or fully opaque. app_icon(size) is this, shrunk with a Lanczos filter.
QImage icon_canvas(int size);

// The content of the icon file: one PNG entry for each of 16, 24, 32, 48, 64 and 256 pixels.
std::string icon_file_bytes();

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
