#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace zantrel {

// The logo drawn anew at `size` x `size`: a rounded square with a vertical green gradient
// bearing a white six-bladed iris. Non-premultiplied RGBA, 8 bits a channel.
QImage app_icon(int size = 256);

// The drawing before its reduction: 4 * size pixels square, every pixel either fully
// transparent or fully opaque. app_icon(size) is this, shrunk with a Lanczos filter.
QImage icon_canvas(int size);

// The logo at every size of the icon file (16, 24, 32, 48, 64 and 256 pixels): the smaller
// ones reduced from the one drawing.
std::vector<QImage> icon_file_images();

// A Windows icon file whose entries are PNG images, one per image.
std::string icon_file_bytes(const std::vector<QImage>& images);

// The content of the icon file: one PNG entry for each of 16, 24, 32, 48, 64 and 256 pixels.
std::string icon_file_bytes();

// The image as a PNG file. Throws OsError when it can't be encoded.
std::string icon_png_bytes(const QImage& image);

}  // namespace zantrel
