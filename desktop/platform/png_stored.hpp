#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <string>

namespace zantrel {

// The image as an 8-bit RGB PNG without alpha whose zlib stream holds stored (uncompressed)
// blocks and whose rows carry no filter. Any PNG reader takes it; writing it is one pass over
// the pixels, and reading it costs the receiving program no inflating either.
// `turn` is applied on the way, as Qt applies an EXIF orientation (mirror, flip, then a
// quarter turn clockwise), so that a sideways photo needs no turned copy first.
std::string png_stored_rgb(const QImage& image, QImageIOHandler::Transformations turn =
                                                    QImageIOHandler::TransformationNone);

}  // namespace zantrel
