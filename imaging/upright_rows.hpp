#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>
#include <QImageIOHandler>

namespace zantrel {

// Rows of a photo as it looks once `turn` (an EXIF orientation as Qt applies it: mirror,
// flip, then a quarter turn clockwise) has been applied, made straight from the stored
// pixels, so that no turned copy of the photo is ever made.
class UprightRows {
public:
    // `image` must be in a form that `takes` and outlive this object.
    UprightRows(const QImage& image, QImageIOHandler::Transformations turn);

    int width() const { return width_; }
    int height() const { return height_; }

    // Writes output rows first .. first + count - 1 as 8-bit triples, red first (or blue
    // first with `bgr`), row b at `out + b * stride`. Ask for about `BAND` rows at a time:
    // a quarter turn then reads a cache line of each source row per call.
    void fill(int first, int count, std::uint8_t* out, std::ptrdiff_t stride,
              bool bgr = false) const;

    static constexpr int BAND = 16;

    // The stored forms it reads: QImage::Format_RGB32 and QImage::Format_RGB888.
    static bool takes(QImage::Format format);

private:
    const QImage& image_;
    bool mirror_, flip_, quarter_;
    int width_, height_;
};

}  // namespace zantrel
