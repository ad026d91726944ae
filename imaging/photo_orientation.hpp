#pragma once

#include <string_view>

#include <QImageIOHandler>

namespace zantrel {

// The EXIF orientation (1 to 8) that a stored JPEG or PNG carries, found by walking its
// bytes: in a JPEG, the first APP1 segment before the image data that holds EXIF with an
// orientation, whichever APP1 it is (an XMP segment often comes first); in a PNG, its eXIf
// chunk. 0 when the file holds none, or isn't a JPEG or PNG.
int exif_orientation(std::string_view file);

// The turn an EXIF orientation asks for, in Qt's terms (mirror, flip, then a quarter turn
// clockwise); none for 0 and values outside 1 to 8.
QImageIOHandler::Transformations exif_turn(int orientation);

// The turn that shows the photo upright. For JPEG and PNG our own reading of the file
// decides, since Qt's looks only at the first APP1 and never at eXIf; every other format
// keeps the turn its reader found (TIFF's orientation tag; HEIF's rotation is applied by
// its decoder already).
QImageIOHandler::Transformations photo_turn(std::string_view file,
                                            QImageIOHandler::Transformations reader_turn);

// `image` with `turn` applied: a copy, for small images such as thumbnails.
QImage turned(const QImage& image, QImageIOHandler::Transformations turn);

}  // namespace zantrel
