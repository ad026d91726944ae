/*
 * Shrinks a PNG while libpng decodes it, so that the full-size pixels never sit in memory
 * together. Each decoded row is added to running sums for the output row it falls on, and the sums
 * are turned into averaged pixels and cleared when the next output row begins. libpng pulls its
 * input from a cursor over the caller's bytes. Errors, whether libpng's or raised here, jump back
 * to one place that frees the decoder and returns a null image.
 */
#include "imaging/png_scaled_read.hpp"

#include <QColorSpace>
#include <cstring>
#include <vector>

#ifdef ZANTREL_HAVE_LIBPNG
#include <png.h>
#endif

namespace zantrel {

// Where libpng isn't found (the Windows build), Qt's reader handles these as any other.
#ifndef ZANTREL_HAVE_LIBPNG
bool is_sixteen_bit_png(std::string_view) {
    return false;
}

QImage read_png_scaled(std::string_view, QSize) {
    return {};
}
#else
namespace {

constexpr std::string_view PNG_SIGNATURE("\x89PNG\r\n\x1A\n", 8);

// The read position in the caller's bytes. `at` never passes the end, so the subtraction in
// read_bytes can't wrap.
struct Source {
    std::string_view data;
    std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->data.size() - source->at) png_error(png, "cut short");
    std::memcpy(out, source->data.data() + source->at, length);
    source->at += length;
}

// libpng requires that an error handler not return. This one lands in the setjmp branch of
// read_png_scaled, dropping the message.
void fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// The first chunk found decides: a full profile, then the sRGB mark, then bare gamma. gAMA holds
// the encoding exponent, so its inverse is passed on: 0.45455 becomes about 2.2.
QColorSpace colour_space_of(png_structp png, png_infop info) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0)
        return QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(profile), static_cast<qsizetype>(length)));
    int intent = 0;
    if (png_get_sRGB(png, info, &intent) != 0) return QColorSpace::SRgb;
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) != 0 && gamma > 0)
        return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma,
                           static_cast<float>(1 / gamma));
    return {};
}

// Sums of the source pixels that fall on one output row: colour weighted by alpha.
struct RowSums {
    // 64 bits because one opaque white pixel adds 255 * 255 = 65,025 to a colour sum, which would
    // overflow 32 bits after some 66,000 pixels.
    std::vector<std::uint64_t> sums;  // per output pixel: r*a, g*a, b*a, a
    std::vector<std::uint32_t> counts;
};

// Alpha is averaged over all pixels counted, colour over the alpha sum only. One opaque red and
// one transparent pixel give alpha (255 + 1) / 2 = 128 and red (65,025 + 127) / 255 = 255: half
// transparent, but not darkened. Clearing the sums readies them for the next output row.
void flush(RowSums& row, std::uint8_t* out, int width) {
    for (int x = 0; x < width; ++x) {
        const std::uint64_t* s = &row.sums[4 * static_cast<std::size_t>(x)];
        const std::uint64_t n = row.counts[static_cast<std::size_t>(x)];
        std::uint8_t* p = out + 4 * static_cast<std::ptrdiff_t>(x);
        p[3] = n ? static_cast<std::uint8_t>((s[3] + n / 2) / n) : 0;
        for (int c = 0; c < 3; ++c)
            p[c] = s[3] ? static_cast<std::uint8_t>((s[c] + s[3] / 2) / s[3]) : 0;
    }
    std::fill(row.sums.begin(), row.sums.end(), 0);
    std::fill(row.counts.begin(), row.counts.end(), 0);
}

}  // namespace

bool is_sixteen_bit_png(std::string_view file) {
    // The IHDR chunk comes first: its bit depth is byte 24, its interlace method byte 28.
    return file.size() > 28 && file.substr(0, PNG_SIGNATURE.size()) == PNG_SIGNATURE &&
           file.substr(12, 4) == "IHDR" && file[24] == 16 && file[28] == 0;
}

QImage read_png_scaled(std::string_view file, QSize size) {
    if (size.isEmpty()) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    Source source{file};
    // Everything that lives across the jump is made before it and freed after it.
    QImage out;
    std::vector<std::uint8_t> row;
    RowSums sums;
    std::vector<int> column;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &source, read_bytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Interlaced rows arrive in several passes over the picture, which sums kept for one output
    // row at a time can't follow.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0)
        png_error(png, "not for a row-by-row read");
    // Never larger than the photo in either direction, so each output row and column receives at
    // least one source pixel and none of the new image is left unwritten.
    const QSize target = size.boundedTo(QSize(static_cast<int>(width), static_cast<int>(height)));
    // These requests bring every PNG colour type to four 8-bit channels: 16-bit samples keep their
    // high byte, palettes, low-depth greys and tRNS transparency are expanded, and opaque alpha is
    // added where there is none. They must precede png_read_update_info, which makes the row size
    // below reflect them.
    png_set_strip_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // The row buffer holds exactly four bytes per pixel; any wider layout would make png_read_row
    // write past its end.
    if (png_get_rowbytes(png, info) != 4 * static_cast<std::size_t>(width))
        png_error(png, "unexpected row layout");
    out = QImage(target, QImage::Format_RGBA8888);
    if (out.isNull()) png_error(png, "no memory");
    out.setColorSpace(colour_space_of(png, info));
    row.resize(4 * static_cast<std::size_t>(width));
    sums.sums.assign(4 * static_cast<std::size_t>(target.width()), 0);
    sums.counts.assign(static_cast<std::size_t>(target.width()), 0);
    // The output column of each source column, worked out once for all rows. Ten columns reduced
    // to four map to 0 0 0 1 1 2 2 2 3 3.
    column.resize(width);
    for (png_uint_32 x = 0; x < width; ++x)
        column[x] = static_cast<int>(std::uint64_t{x} * target.width() / width);
    int current = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        const int oy = static_cast<int>(std::uint64_t{y} * target.height() / height);
        // Source rows come top to bottom, so a change of output row means the previous one is
        // complete.
        if (oy != current) {
            flush(sums, out.scanLine(current), target.width());
            current = oy;
        }
        for (png_uint_32 x = 0; x < width; ++x) {
            const std::uint8_t* p = &row[4 * static_cast<std::size_t>(x)];
            std::uint64_t* s = &sums.sums[4 * static_cast<std::size_t>(column[x])];
            s[0] += std::uint64_t{p[0]} * p[3];
            s[1] += std::uint64_t{p[1]} * p[3];
            s[2] += std::uint64_t{p[2]} * p[3];
            s[3] += p[3];
            ++sums.counts[static_cast<std::size_t>(column[x])];
        }
    }
    // No later row triggers the flush of the last output row, so it is done here.
    flush(sums, out.scanLine(current), target.width());
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

#endif

}  // namespace zantrel
