/*
 * Makes image files in memory for the photo tests, partly through real encoders and partly byte by
 * byte. The encoder side paints a repeatable picture and hands it to Qt's writer or, where the
 * build enables it, to libheif. On the hand-built side, byte-order writers feed the PNG and RIFF
 * chunk builders, which larger builders join into files whose declared sizes may differ from the
 * pixels they hold. Results are byte strings, and an empty one means that the encoder failed or
 * isn't there.
 */
#include "receiver/test_photo_store_images.hpp"
#include "base/checksum.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#ifdef ZANTREL_TEST_HEIF
#include <libheif/heif.h>
#endif

#include "receiver/image_check/image_check.hpp"

namespace zantrel::test_images {

namespace {

// The generator starts from the same seed on each call, so equal arguments give equal pixels. Its
// top six bits add 0 to 63 to red and green.
QImage noisy_picture(int w, int h, bool alpha) {
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 26);
            row[x] = qRgba((x * 7 + noise) & 255, (y * 5 + noise) & 255, (x + y) & 255,
                           alpha ? (x * 3) & 255 : 255);
        }
    }
    return image;
}

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void put_png_chunk(std::string& out, const char* type, const std::string& payload) {
    put_be32(out, static_cast<std::uint32_t>(payload.size()));
    // The length written above counts the payload alone, while the CRC also covers the four type
    // letters, hence the joined string.
    const std::string typed = std::string(type, 4) + payload;
    out += typed;
    put_be32(out, png_crc32(typed));
}

// Low byte first, and bits above `bytes` are dropped: 300 in 3 bytes is 2c 01 00.
std::string le(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

}  // namespace

std::string riff_chunk(const char* tag, const std::string& payload) {
    std::string out = std::string(tag, 4) + le(static_cast<std::uint32_t>(payload.size()), 4);
    out += payload;
    // The pad byte keeps the next chunk on an even offset and isn't counted in the length: a
    // 5-byte payload says 5 but takes 14 bytes with its head.
    if (payload.size() % 2) out.push_back('\0');
    return out;
}

std::string webp_animated(std::uint32_t canvas_w, std::uint32_t canvas_h,
                          const std::vector<WebpFrame>& frames, bool anim_first) {
    // The RIFF of Qt's lossless writer is one VP8L chunk after the 12-byte header.
    const std::string image = encode("webp", 16, 16, 100).substr(12);
    // WebP stores the canvas sides less one, so 16 becomes 0f 00 00. A side of 0 would wrap to ff
    // ff ff, which reads as 16,777,216.
    std::string body = riff_chunk(
        "VP8X", "\x02" + std::string(3, '\0') + le(canvas_w - 1, 3) + le(canvas_h - 1, 3));
    const std::string anim = riff_chunk("ANIM", std::string(6, '\0'));
    if (anim_first) body += anim;
    // ANMF stores offsets halved, so an odd one loses its last bit: 5 is written as 2 and read
    // back as 4. Width and height are the caller's and needn't match the picture inside.
    for (const WebpFrame& f : frames)
        body += riff_chunk("ANMF", le(f.x / 2, 3) + le(f.y / 2, 3) + le(f.w - 1, 3) +
                                       le(f.h - 1, 3) + le(100, 3) + std::string(1, '\0') + image);
    if (!anim_first) body += anim;
    // The RIFF length counts the letters WEBP and the body, but not the eight bytes before them.
    return "RIFF" + le(static_cast<std::uint32_t>(body.size() + 4), 4) + "WEBP" + body;
}

std::string png_chunk(const char* type, const std::string& payload) {
    std::string out;
    put_png_chunk(out, type, payload);
    return out;
}

void ensure_qt_app() {
    static int argc = 1;
    static char name[] = "zantrel_tests";
    static char* argv[] = {name, nullptr};
    // QCoreApplication keeps using argc and argv, so both must outlive it, which static storage
    // ensures. Later calls find the object already made.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

std::filesystem::path plugin_root() {
    ensure_qt_app();
    // applicationDirPath needs the application object, hence the call above. A program in
    // build/tests gives build/plugins, whatever the working directory is.
    const auto tests_dir =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    return tests_dir.parent_path() / "plugins";
}

std::string encode(const char* format, int w, int h, int quality, bool progressive, bool alpha) {
    ensure_qt_app();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    // A failed write, for instance when Qt has no writer for the format, ends as an empty string
    // and not as an exception.
    if (!writer.write(noisy_picture(w, h, alpha))) return {};
    return buffer.data().toStdString();
}

std::string png_with_header(std::uint32_t w, std::uint32_t h, std::uint32_t rows) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    put_png_chunk(out, "IHDR", ihdr);
    // zlib stream of `rows` black rows, each with its filter byte.
    const QByteArray zlib =
        qCompress(QByteArray(static_cast<qsizetype>(rows) * (1 + qsizetype{w}), '\0')).mid(4);
    // qCompress puts a 4-byte length of its own before the zlib stream, which mid(4) drops because
    // IDAT must begin with the stream. With w = 100 and one row, 101 zero bytes are compressed,
    // whatever h says.
    put_png_chunk(out, "IDAT", zlib.toStdString());
    put_png_chunk(out, "IEND", "");
    return out;
}

std::string gif_still() {
    // 1 x 1, global table of two colours, one image of LZW code size 2.
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00"
        "\x00\x00\x00\xff\xff\xff"
        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x44\x01\x00"
        "\x3b",
        6 + 7 + 6 + 10 + 5 + 1);
}

std::string gif_animated() {
    // The length is spelled out because the data holds zero bytes, at which a C string would end;
    // a changed part needs its term changed too. The literal breaks before "abc" because a hex
    // escape swallows the hex digits that follow it.
    std::string out(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00"
        "\x00\x00\x00\xff\xff\xff"
        "\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  // loop forever
        "\x21\xf9\x04\x04\x0a\x00\x00\x00"             // graphic control
        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x44\x01\x00"
        "\x21\xfe\x03"
        "abc\x00"  // comment
        "\x21\xf9\x04\x04\x0a\x00\x00\x00"
        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x80"  // local colour table
        "\xff\x00\x00\x00\xff\x00"
        "\x02\x02\x44\x01\x00"
        "\x3b",
        13 + 6 + 19 + 8 + 10 + 5 + 7 + 8 + 10 + 6 + 5 + 1);
    return out;
}

std::string tiff_big_endian() {
    // Header, IFD at 8 with 8 entries, next-IFD 0, then the 4 pixel bytes.
    std::string out("MM\x00\x2a\x00\x00\x00\x08", 8);
    auto be16 = [&](std::uint16_t v) {
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v));
    };
    // 8 + 2 + 96 + 4 = 110, right behind the directory. One more entry moves it by 12 and changes
    // the count written below.
    const std::uint32_t pixels_at = 8 + 2 + 8 * 12 + 4;
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // Type 3 is a 16-bit value held in the first two of the four value bytes, so big-endian order
    // needs the shift: 2u << 16 is written as 00 02 00 00. Type 4 fills the field. Tags rise, as
    // TIFF requires.
    const Entry entries[] = {{256, 3, 1, 2u << 16}, {257, 3, 1, 2u << 16}, {258, 3, 1, 8u << 16},
                             {259, 3, 1, 1u << 16}, {262, 3, 1, 1u << 16}, {273, 4, 1, pixels_at},
                             {278, 3, 1, 2u << 16}, {279, 4, 1, 4}};
    be16(8);
    for (const auto& e : entries) {
        be16(e.tag);
        be16(e.type);
        put_be32(out, e.count);
        put_be32(out, e.value);
    }
    put_be32(out, 0);
    out += std::string("\x00\x55\xaa\xff", 4);
    return out;
}

namespace {

#ifdef ZANTREL_TEST_HEIF
// Encodes w x h through libheif's HEVC encoder, with `paint` filling the RGB plane and
// `tag` adding colour information to the image or the encoding options first.
template <typename Paint, typename Tag>
std::string encode_heif(int w, int h, Paint paint, Tag tag) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code !=
        heif_error_Ok) {
        heif_context_free(ctx);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 50);
    heif_image* image = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // `x` counts bytes, not pixels, so `paint` can tell the channel from x % 3. Rows lie `stride`
    // bytes apart, which may be more than w * 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) plane[y * stride + x] = paint(x, y);
    heif_encoding_options* options = heif_encoding_options_alloc();
    tag(image, options);
    std::string out;
    if (heif_context_encode_image(ctx, image, encoder, options, nullptr).code == heif_error_Ok) {
        heif_writer writer{};
        writer.writer_api_version = 1;
        // The callback is a plain function pointer and can't capture, so `out` reaches it through
        // `user`. After a failed encoding it isn't called and `out` stays empty, while the
        // releases below still run.
        writer.write = [](heif_context*, const void* data, size_t size, void* user) {
            static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
        };
        heif_context_write(ctx, &writer, &out);
    }
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return out;
}
#endif

}  // namespace

std::string heif(int w, int h) {
#ifndef ZANTREL_TEST_HEIF
    (void)w;
    (void)h;
    return {};
#else
    return encode_heif(
        w, h, [](int x, int y) { return static_cast<std::uint8_t>((x * 3 + y * 7) & 255); },
        [](heif_image*, heif_encoding_options*) {});
#endif
}

std::string heif_tagged(int w, int h, const std::uint8_t (&rgb)[3], const std::string& icc) {
#ifndef ZANTREL_TEST_HEIF
    (void)w;
    (void)h;
    (void)rgb;
    (void)icc;
    return {};
#else
    return encode_heif(
        w, h, [&](int x, int) { return rgb[x % 3]; },
        [&](heif_image* image, heif_encoding_options* options) {
            // The two kinds of tag are alternatives: with `icc` given, the early return leaves the
            // nclx settings untouched.
            if (!icc.empty()) {
                heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
                return;
            }
            // Kept for the whole encoding: the options point at it.
            static heif_color_profile_nclx* nclx = [] {
                heif_color_profile_nclx* made = heif_nclx_color_profile_alloc();
                heif_nclx_color_profile_set_color_primaries(made, 12);           // Display P3
                heif_nclx_color_profile_set_transfer_characteristics(made, 13);  // sRGB
                heif_nclx_color_profile_set_matrix_coefficients(made, 6);
                made->full_range_flag = 1;
                return made;
            }();
            heif_image_set_nclx_color_profile(image, nclx);
            options->output_nclx_profile = nclx;
            // With this workaround on, libheif would leave the nclx profile out of the file.
            options->macOS_compatibility_workaround_no_nclx_profile = 0;
        });
#endif
}

std::string padded(std::string data, std::size_t size) {
    // Longer `data` would be cut, so `size` must be at least the image's length.
    data.resize(size, '\0');
    return data;
}

}  // namespace zantrel::test_images

// libx265, which makes the HEIF test images, keeps an allocation of its own to the end of
// the process; that is no fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its unmangled name, hence the extern "C".
    return "leak:libx265.so\n";
}
