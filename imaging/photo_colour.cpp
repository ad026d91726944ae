#include "imaging/photo_colour.hpp"

#include <QColorSpace>
#include <algorithm>
#include <cstring>

namespace zantrel {

namespace {

// A fully transparent pixel is all zero bytes in these.
bool zero_is_transparent(QImage::Format format) {
    switch (format) {
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
            return true;
        default:
            return false;
    }
}

// c over white, for 8-bit channel `c` and alpha `a`, rounded.
inline int over_white(int c, int a) {
    return (c * a + 255 * (255 - a) + 127) / 255;
}

}  // namespace

void convert_to_srgb(QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return;
    // Qt transforms 32-bit and 64-bit pixels in place; other forms it would convert there
    // and back, so they are brought to the 32-bit form that the clipboard writers take.
    if (image.depth() < 32 || image.format() == QImage::Format_RGB888)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
}

void flatten_onto_white(QImage& image) {
    if (!image.hasAlphaChannel()) {
        // Packed 24-bit rows are what the clipboard writers make anyway; growing them to 32
        // bits would cost a second copy of the photo and a good part of its decoding time.
        if (image.format() != QImage::Format_RGB888) image.convertTo(QImage::Format_RGB32);
        return;
    }
    image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            if (a == 255) continue;
            row[x] =
                qRgb(over_white(qRed(p), a), over_white(qGreen(p), a), over_white(qBlue(p), a));
        }
    }
    // Every alpha byte is now 255: the same bytes read as RGB32.
    image.reinterpretAsFormat(QImage::Format_RGB32);
}

void clear_outside(QImage& image, QRect defined) {
    defined &= image.rect();
    if (defined.isEmpty() || defined == image.rect()) return;
    if (!zero_is_transparent(image.format())) image.convertTo(QImage::Format_ARGB32);
    const auto pixel = static_cast<std::size_t>(image.depth() / 8);
    const auto width = static_cast<std::size_t>(image.width());
    const auto left = static_cast<std::size_t>(defined.left()) * pixel;
    const auto right = static_cast<std::size_t>(defined.right() + 1) * pixel;
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.scanLine(y);
        if (y < defined.top() || y > defined.bottom()) {
            std::memset(row, 0, width * pixel);
            continue;
        }
        std::memset(row, 0, left);
        std::memset(row + right, 0, width * pixel - right);
    }
}

}  // namespace zantrel
