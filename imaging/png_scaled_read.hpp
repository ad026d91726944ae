#pragma once

#include <QImage>
#include <QSize>
#include <string_view>

namespace zantrel {

// True for a non-interlaced PNG of 16 bits a channel. Qt's reader decodes those whole, at 8
// bytes a pixel, even when asked for a smaller size (it reads 8-bit ones at that size
// itself), so thumbnails read these here.
bool is_sixteen_bit_png(std::string_view file);

// A non-interlaced PNG decoded row by row and reduced on the way to `size` by averaging
// (colour weighted by alpha), holding only a row of the photo at a time: 8-bit RGBA
// (QImage::Format_RGBA8888) tagged with the colour space of its iCCP, sRGB or gAMA chunk. A
// null image when the PNG can't be decoded.
QImage read_png_scaled(std::string_view file, QSize size);

}  // namespace zantrel
