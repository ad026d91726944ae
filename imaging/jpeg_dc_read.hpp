#pragma once

#include <QImage>
#include <string_view>

namespace zantrel {

// A progressive JPEG at an eighth of its size, from the DC coefficients of its first scans
// alone: each 8 x 8 block becomes its mean colour. libjpeg holds every coefficient of a
// progressive photo in memory (two bytes per coefficient, so 480 MB for 80 megapixels at
// 4:4:4) even when asked for a small size; this holds one value per block. 8-bit RGB
// (QImage::Format_RGB32) tagged with the photo's ICC profile. A null image for anything else
// (baseline, arithmetic-coded or CMYK JPEGs, damaged data), which Qt's reader then handles.
QImage read_jpeg_dc(std::string_view file);

}  // namespace zantrel
