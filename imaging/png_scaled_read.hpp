#pragma once

#include <QImage>
#include <QSize>
#include <string_view>

namespace zantrel {

// True for a non-interlaced PNG. Qt's reader often decodes a PNG whole when asked for a
// smaller size (a 16-bit one at 8 bytes a pixel), so thumbnails read these here.
bool is_row_readable_png(std::string_view file);

// A non-interlaced PNG decoded row by row and reduced on the way to `size` by averaging
// (colour weighted by alpha), holding only a row of the photo at a time: 8-bit RGBA
// (QImage::Format_RGBA8888) tagged with the colour space of its iCCP, sRGB or gAMA chunk. A
// null image when the PNG can't be decoded.
QImage read_png_scaled(std::string_view file, QSize size);

}  // namespace zantrel
