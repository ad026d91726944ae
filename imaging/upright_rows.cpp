#include "imaging/upright_rows.hpp"

#include <algorithm>

namespace zantrel {

namespace {

template <bool BGR>
inline void put(std::uint8_t* out, QRgb pixel) {
    out[0] = static_cast<std::uint8_t>(BGR ? qBlue(pixel) : qRed(pixel));
    out[1] = static_cast<std::uint8_t>(qGreen(pixel));
    out[2] = static_cast<std::uint8_t>(BGR ? qRed(pixel) : qBlue(pixel));
}

// M(x, y) is the source mirrored and flipped as asked; with a quarter turn, output pixel
// (x, y) is M(y, height - 1 - x).
template <bool BGR>
void fill_rows(const QImage& image, bool mirror, bool flip, bool quarter, int first, int count,
               std::uint8_t* out, std::ptrdiff_t stride) {
    const int w = image.width(), h = image.height();
    if (!quarter) {
        for (int b = 0; b < count; ++b) {
            const int y = first + b;
            const auto* source =
                reinterpret_cast<const QRgb*>(image.constScanLine(flip ? h - 1 - y : y));
            std::uint8_t* row = out + b * stride;
            if (mirror)
                for (int x = 0; x < w; ++x) put<BGR>(row + 3 * x, source[w - 1 - x]);
            else
                for (int x = 0; x < w; ++x) put<BGR>(row + 3 * x, source[x]);
        }
        return;
    }
    // In tiles of TILE source rows by `count` source columns: the tile's source lines stay
    // in the first-level cache, and each output row gets TILE pixels in a row.
    constexpr int TILE = 16;
    for (int x0 = 0; x0 < h; x0 += TILE) {
        const int n = std::min(TILE, h - x0);
        const QRgb* source[TILE];
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            source[i] = reinterpret_cast<const QRgb*>(image.constScanLine(flip ? x : h - 1 - x));
        }
        for (int b = 0; b < count; ++b) {
            const int column = mirror ? w - 1 - (first + b) : first + b;
            std::uint8_t* row = out + b * stride + 3 * static_cast<std::ptrdiff_t>(x0);
            for (int i = 0; i < n; ++i) put<BGR>(row + 3 * i, source[i][column]);
        }
    }
}

}  // namespace

UprightRows::UprightRows(const QImage& image, QImageIOHandler::Transformations turn)
    : image_(image),
      mirror_(turn & QImageIOHandler::TransformationMirror),
      flip_(turn & QImageIOHandler::TransformationFlip),
      quarter_(turn & QImageIOHandler::TransformationRotate90),
      width_(quarter_ ? image.height() : image.width()),
      height_(quarter_ ? image.width() : image.height()) {}

void UprightRows::fill(int first, int count, std::uint8_t* out, std::ptrdiff_t stride,
                       bool bgr) const {
    if (bgr)
        fill_rows<true>(image_, mirror_, flip_, quarter_, first, count, out, stride);
    else
        fill_rows<false>(image_, mirror_, flip_, quarter_, first, count, out, stride);
}

}  // namespace zantrel
