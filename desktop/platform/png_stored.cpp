#include "desktop/platform/png_stored.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/checksum.hpp"

namespace zantrel {

namespace {

constexpr std::size_t MAX_STORED_BLOCK = 65535;

// Appends to a string reserved beforehand (no zero-filling pass over the size of the photo),
// keeping where the current chunk's CRC starts.
class Out {
public:
    explicit Out(std::string& data) : data_(data) {}
    void bytes(const void* p, std::size_t n) { data_.append(static_cast<const char*>(p), n); }
    void be32(std::uint32_t v) {
        const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 8), std::uint8_t(v)};
        bytes(b, 4);
    }
    // Chunk: length, then type and body under one CRC, closed by end_chunk.
    void begin_chunk(std::uint32_t length, const char* type) {
        be32(length);
        crc_from_ = data_.size();
        bytes(type, 4);
    }
    void end_chunk() { be32(png_crc32(std::string_view(data_).substr(crc_from_))); }

private:
    std::string& data_;
    std::size_t crc_from_ = 0;
};

// Output rows are made this many at a time: a turned photo is then read a cache line of each
// source row at a time instead of one pixel per row.
constexpr int BAND = 16;

void put_rgb(std::uint8_t* out, QRgb pixel) {
    out[0] = static_cast<std::uint8_t>(qRed(pixel));
    out[1] = static_cast<std::uint8_t>(qGreen(pixel));
    out[2] = static_cast<std::uint8_t>(qBlue(pixel));
}

// Fills `count` rows of `rows` (each `row_bytes` long, its first byte the filter) with the
// output rows from `first` on. M(x, y) is the source mirrored and flipped as asked; with a
// quarter turn, output pixel (x, y) is M(y, height - 1 - x).
void fill_band(const QImage& image, QImageIOHandler::Transformations turn, int first, int count,
               std::uint8_t* rows, std::size_t row_bytes) {
    const int w = image.width(), h = image.height();
    const bool mirror = turn & QImageIOHandler::TransformationMirror;
    const bool flip = turn & QImageIOHandler::TransformationFlip;
    if (!(turn & QImageIOHandler::TransformationRotate90)) {
        for (int b = 0; b < count; ++b) {
            const int y = first + b;
            const auto* source =
                reinterpret_cast<const QRgb*>(image.constScanLine(flip ? h - 1 - y : y));
            std::uint8_t* out = rows + static_cast<std::size_t>(b) * row_bytes + 1;
            for (int x = 0; x < w; ++x) put_rgb(out + 3 * x, source[mirror ? w - 1 - x : x]);
        }
        return;
    }
    for (int x = 0; x < h; ++x) {
        const auto* source =
            reinterpret_cast<const QRgb*>(image.constScanLine(flip ? x : h - 1 - x));
        for (int b = 0; b < count; ++b) {
            const int y = first + b;
            put_rgb(rows + static_cast<std::size_t>(b) * row_bytes + 1 +
                        3 * static_cast<std::size_t>(x),
                    source[mirror ? w - 1 - y : y]);
        }
    }
}

}  // namespace

std::string png_stored_rgb(const QImage& source, QImageIOHandler::Transformations turn) {
    const QImage image = source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const bool quarter = turn & QImageIOHandler::TransformationRotate90;
    const auto width = static_cast<std::size_t>(quarter ? image.height() : image.width());
    const auto height = static_cast<std::size_t>(quarter ? image.width() : image.height());
    const std::size_t row_bytes = 1 + 3 * width;  // filter byte "none", then RGB
    const std::size_t raw = row_bytes * height;
    const std::size_t blocks =
        std::max<std::size_t>(1, (raw + MAX_STORED_BLOCK - 1) / MAX_STORED_BLOCK);
    const std::size_t zlib = 2 + raw + 5 * blocks + 4;
    constexpr std::size_t SIGNATURE = 8, IHDR = 12 + 13, IEND = 12;

    std::string png;
    png.reserve(SIGNATURE + IHDR + 12 + zlib + IEND);
    Out out(png);
    out.bytes("\x89PNG\r\n\x1A\n", SIGNATURE);
    out.begin_chunk(13, "IHDR");
    out.be32(static_cast<std::uint32_t>(width));
    out.be32(static_cast<std::uint32_t>(height));
    out.bytes("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filtering, no interlace
    out.end_chunk();

    out.begin_chunk(static_cast<std::uint32_t>(zlib), "IDAT");
    out.bytes("\x78\x01", 2);  // deflate with a 32 KiB window, no dictionary
    Adler32 adler;
    std::vector<std::uint8_t> band(row_bytes * BAND, 0);  // filter bytes stay 0: none
    std::size_t left_in_block = 0, left_total = raw;
    for (std::size_t first = 0; first < height; first += BAND) {
        const int count = static_cast<int>(std::min<std::size_t>(BAND, height - first));
        fill_band(image, turn, static_cast<int>(first), count, band.data(), row_bytes);
        const std::size_t band_bytes = row_bytes * static_cast<std::size_t>(count);
        adler.add(band.data(), band_bytes);
        // The rows go out in pieces wherever a stored block ends.
        for (std::size_t done = 0; done < band_bytes;) {
            if (left_in_block == 0) {
                // Block header: final flag, type "stored", length and its complement.
                left_in_block = std::min(MAX_STORED_BLOCK, left_total);
                const auto n = static_cast<std::uint16_t>(left_in_block);
                const auto inverse = static_cast<std::uint16_t>(~n);
                const std::uint8_t head[5] = {std::uint8_t(left_in_block == left_total ? 1 : 0),
                                              std::uint8_t(n), std::uint8_t(n >> 8),
                                              std::uint8_t(inverse), std::uint8_t(inverse >> 8)};
                out.bytes(head, 5);
            }
            const std::size_t piece = std::min(left_in_block, band_bytes - done);
            out.bytes(band.data() + done, piece);
            done += piece;
            left_in_block -= piece;
            left_total -= piece;
        }
    }
    if (raw == 0) out.bytes("\x01\x00\x00\xFF\xFF", 5);
    out.be32(adler.value());
    out.end_chunk();

    out.begin_chunk(0, "IEND");
    out.end_chunk();
    return png;
}

}  // namespace zantrel
