/*
 * Makes the benchmarks' photos in memory: a noise picture computed from a seed, then encoded by Qt
 * or, for HEIC, cut into tiles that libheif codes. The same seed and size give the same pixels on
 * each run, since the noise is unsigned arithmetic that wraps. jpeg_of_size draws and encodes
 * repeatedly until the result fits.
 */
#include "bench/photo_data.hpp"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>

#include <vector>

#include "bench/heic_files.hpp"

namespace zantrel::bench {

QImage grainy_picture(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    unsigned noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 8) & 0x7F) - 64;
            const int shade = static_cast<int>((noise >> 20) & 0x1F) - 16;
            // Clamping matters because qRgb keeps only the low 8 bits: red can reach 100 + 99 + 63
            // = 262, which would turn into 6.
            line[x] = qRgb(std::clamp(100 + x * 100 / width + grain, 0, 255),
                           std::clamp(90 + y * 120 / height + grain + shade, 0, 255),
                           std::clamp(70 + grain - shade, 0, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return data;
}

QByteArray jpeg_of_size(std::size_t bytes) {
    constexpr int WIDTH = 4000;
    constexpr int QUALITY = 95;
    // Bytes per row from a small trial, then a few shrinking tries until the JPEG fits.
    const QByteArray trial = encoded(grainy_picture(WIDTH, 200), "jpeg", QUALITY);
    const double per_row = static_cast<double>(trial.size()) / 200;
    // Aims 1.5% low to make a fit on the first try likelier. At 2500 bytes per row, 10,000,000
    // bytes give 3940 rows; a JPEG still too large brings that down to 3821.
    int height = std::max(16, static_cast<int>(static_cast<double>(bytes) * 0.985 / per_row));
    for (;;) {
        QByteArray jpeg = encoded(grainy_picture(WIDTH, height), "jpeg", QUALITY);
        if (static_cast<std::size_t>(jpeg.size()) <= bytes) {
            jpeg.append(static_cast<qsizetype>(bytes) - jpeg.size(), '\0');
            return jpeg;
        }
        height = height * 97 / 100;
    }
}

std::string heic_of(const QImage& image, int quality) {
    constexpr int TILE = 512;
    HeicLayout layout;
    // Rounds up: 4000 x 3000 gives 8 columns and 6 rows.
    layout.columns = (image.width() + TILE - 1) / TILE;
    layout.rows = (image.height() + TILE - 1) / TILE;
    layout.width = image.width();
    layout.height = image.height();
    // Tiles on the right and bottom edges reach past the picture; the grid's canvas crops them.
    std::vector<HevcPicture> tiles;
    // The order matters, since heic_file assigns grid places by index. Copies past the edge are
    // still 512 x 512, so the size it takes from the first tile holds for the rest.
    for (int row = 0; row < layout.rows; ++row)
        for (int column = 0; column < layout.columns; ++column)
            tiles.push_back(
                hevc_picture(image.copy(column * TILE, row * TILE, TILE, TILE), quality));
    return heic_file(tiles, layout);
}

}  // namespace zantrel::bench
