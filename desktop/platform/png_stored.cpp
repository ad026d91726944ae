#include "desktop/platform/png_stored.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

constexpr std::size_t MAX_STORED_BLOCK = 65535;
constexpr std::uint32_t ADLER_MOD = 65521;
// The most bytes Adler-32 can sum before its 32-bit sums must be reduced.
constexpr std::size_t ADLER_NMAX = 5552;

struct Adler32 {
    std::uint32_t a = 1, b = 0;
    void add(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const std::size_t run = std::min(n, ADLER_NMAX);
            for (std::size_t i = 0; i < run; ++i) {
                a += p[i];
                b += a;
            }
            a %= ADLER_MOD;
            b %= ADLER_MOD;
            p += run;
            n -= run;
        }
    }
    std::uint32_t value() const { return b << 16 | a; }
};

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

}  // namespace

std::string png_stored_rgb(const QImage& source) {
    const QImage image = source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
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
    std::vector<std::uint8_t> row(row_bytes, 0);
    std::size_t left_in_block = 0, left_total = raw;
    for (std::size_t y = 0; y < height; ++y) {
        const auto* pixels =
            reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        std::uint8_t* rgb = row.data() + 1;
        for (std::size_t x = 0; x < width; ++x) {
            rgb[3 * x] = static_cast<std::uint8_t>(qRed(pixels[x]));
            rgb[3 * x + 1] = static_cast<std::uint8_t>(qGreen(pixels[x]));
            rgb[3 * x + 2] = static_cast<std::uint8_t>(qBlue(pixels[x]));
        }
        adler.add(row.data(), row_bytes);
        // The row goes out in pieces wherever a stored block ends inside it.
        for (std::size_t done = 0; done < row_bytes;) {
            if (left_in_block == 0) {
                left_in_block = std::min(MAX_STORED_BLOCK, left_total);
                // Block header: final flag, type "stored", length and its complement.
                const auto n = static_cast<std::uint16_t>(left_in_block);
                const auto inverse = static_cast<std::uint16_t>(~n);
                const std::uint8_t head[5] = {std::uint8_t(left_in_block == left_total ? 1 : 0),
                                              std::uint8_t(n), std::uint8_t(n >> 8),
                                              std::uint8_t(inverse), std::uint8_t(inverse >> 8)};
                out.bytes(head, 5);
            }
            const std::size_t piece = std::min(left_in_block, row_bytes - done);
            out.bytes(row.data() + done, piece);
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
