#include "imaging/upright_rows.hpp"

#include <algorithm>

namespace zantrel {

namespace {

// One stored pixel: Qt's 32-bit form (0xffRRGGBB in a 32-bit word) or its packed 24-bit one
// (red, green, blue bytes), which some decoders give and a copy to the other would cost a
// photo's worth of time and memory.
struct Rgb32 {
    static constexpr int BYTES = 4;
    static const std::uint8_t* at(const std::uint8_t* line, int x) { return line + 4 * x; }
    static std::uint8_t red(const std::uint8_t* p) {
        return static_cast<std::uint8_t>(qRed(*reinterpret_cast<const QRgb*>(p)));
    }
    static std::uint8_t green(const std::uint8_t* p) {
        return static_cast<std::uint8_t>(qGreen(*reinterpret_cast<const QRgb*>(p)));
    }
    static std::uint8_t blue(const std::uint8_t* p) {
        return static_cast<std::uint8_t>(qBlue(*reinterpret_cast<const QRgb*>(p)));
    }
};

struct Rgb888 {
    static constexpr int BYTES = 3;
    static const std::uint8_t* at(const std::uint8_t* line, int x) { return line + 3 * x; }
    static std::uint8_t red(const std::uint8_t* p) { return p[0]; }
    static std::uint8_t green(const std::uint8_t* p) { return p[1]; }
    static std::uint8_t blue(const std::uint8_t* p) { return p[2]; }
};

template <typename Pixel, bool BGR>
inline void put(std::uint8_t* out, const std::uint8_t* p) {
    out[0] = BGR ? Pixel::blue(p) : Pixel::red(p);
    out[1] = Pixel::green(p);
    out[2] = BGR ? Pixel::red(p) : Pixel::blue(p);
}

// M(x, y) is the source mirrored and flipped as asked; with a quarter turn, output pixel
// (x, y) is M(y, height - 1 - x).
template <typename Pixel, bool BGR>
void fill_rows(const QImage& image, bool mirror, bool flip, bool quarter, int first, int count,
               std::uint8_t* out, std::ptrdiff_t stride) {
    const int w = image.width(), h = image.height();
    if (!quarter) {
        for (int b = 0; b < count; ++b) {
            const int y = first + b;
            const std::uint8_t* source = image.constScanLine(flip ? h - 1 - y : y);
            std::uint8_t* row = out + b * stride;
            if (mirror)
                for (int x = 0; x < w; ++x)
                    put<Pixel, BGR>(row + 3 * x, Pixel::at(source, w - 1 - x));
            else if (Pixel::BYTES == 3 && !BGR)
                std::copy_n(source, 3 * static_cast<std::size_t>(w), row);
            else
                for (int x = 0; x < w; ++x) put<Pixel, BGR>(row + 3 * x, Pixel::at(source, x));
        }
        return;
    }
    // In tiles of TILE source rows by `count` source columns: the tile's source lines stay
    // in the first-level cache, and each output row gets TILE pixels in a row.
    constexpr int TILE = 16;
    for (int x0 = 0; x0 < h; x0 += TILE) {
        const int n = std::min(TILE, h - x0);
        const std::uint8_t* source[TILE];
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            source[i] = image.constScanLine(flip ? x : h - 1 - x);
        }
        for (int b = 0; b < count; ++b) {
            const int column = mirror ? w - 1 - (first + b) : first + b;
            std::uint8_t* row = out + b * stride + 3 * static_cast<std::ptrdiff_t>(x0);
            for (int i = 0; i < n; ++i) put<Pixel, BGR>(row + 3 * i, Pixel::at(source[i], column));
        }
    }
}

template <typename Pixel>
void fill_any(const QImage& image, bool mirror, bool flip, bool quarter, int first, int count,
              std::uint8_t* out, std::ptrdiff_t stride, bool bgr) {
    if (bgr)
        fill_rows<Pixel, true>(image, mirror, flip, quarter, first, count, out, stride);
    else
        fill_rows<Pixel, false>(image, mirror, flip, quarter, first, count, out, stride);
}

}  // namespace

bool UprightRows::takes(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_RGB888;
}

UprightRows::UprightRows(const QImage& image, QImageIOHandler::Transformations turn)
    : image_(image),
      mirror_(turn & QImageIOHandler::TransformationMirror),
      flip_(turn & QImageIOHandler::TransformationFlip),
      quarter_(turn & QImageIOHandler::TransformationRotate90),
      width_(quarter_ ? image.height() : image.width()),
      height_(quarter_ ? image.width() : image.height()) {}

void UprightRows::fill(int first, int count, std::uint8_t* out, std::ptrdiff_t stride,
                       bool bgr) const {
    if (image_.format() == QImage::Format_RGB888)
        fill_any<Rgb888>(image_, mirror_, flip_, quarter_, first, count, out, stride, bgr);
    else
        fill_any<Rgb32>(image_, mirror_, flip_, quarter_, first, count, out, stride, bgr);
}

}  // namespace zantrel
