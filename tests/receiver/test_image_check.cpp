#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "base/checksum.hpp"
#include "base/failures.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace img = test_images;

// The two refusal texts are compared with InvalidPhotoError's message byte for byte. Keeping them
// apart lets a test tell damaged data from an image refused for its size.
const std::string BAD_DATA = "Dữ liệu ảnh không hợp lệ";
const std::string UNSUPPORTED = "Định dạng ảnh không được hỗ trợ";

// The format is the key handed to check_image. Labels must stay unique, because sample() returns
// the first match.
struct Sample {
    const char* label;
    const char* format;
    std::string data;
};

// Valid images of every walker's format, in the variants that exercise its paths. The HEIF
// plugin is never loaded in this program.
const std::vector<Sample>& samples() {
    // Built on the first call and kept for the whole run, so the encoders run once. The Qt
    // application has to exist before the first encode, hence the order inside the lambda.
    static const std::vector<Sample> all = [] {
        img::ensure_qt_app();
        return std::vector<Sample>{
            {"jpeg", "JPEG", img::encode("jpeg", 64, 48)},
            {"progressive jpeg", "JPEG", img::encode("jpeg", 64, 48, 90, true)},
            {"png", "PNG", img::encode("png", 40, 30)},
            {"interlaced-free grey png header", "PNG", img::png_with_header(16, 1)},
            {"webp lossy", "WEBP", img::encode("webp", 40, 30, 80)},
            {"webp lossless", "WEBP", img::encode("webp", 40, 30, 100)},
            {"webp with alpha", "WEBP", img::encode("webp", 40, 30, 80, false, true)},
            {"gif", "GIF", img::gif_still()},
            {"animated gif", "GIF", img::gif_animated()},
            {"tiff", "TIFF", img::encode("tiff", 40, 30)},
            {"big-endian tiff", "TIFF", img::tiff_big_endian()},
        };
    }();
    return all;
}

// Returns a copy that the caller may modify. An unknown label marks the test as failed but lets it
// run on with empty data.
std::string sample(const char* label) {
    for (const auto& s : samples())
        if (std::string_view(s.label) == label) return s.data;
    ADD_FAILURE() << "no sample " << label;
    return {};
}

// Turns both outcomes into a string, so one EXPECT_EQ covers them: the refusal's message, or
// "accepted as .gif" for a GIF that passes. Any other exception type escapes and fails the test.
std::string check_photo_refusal(const std::string& data) {
    try {
        return "accepted as " + check_photo(data);
    } catch (const InvalidPhotoError& e) {
        return e.what();
    }
}

// Works on its own copy, so the caller's sample stays intact. The change is skipped when `at` is
// not inside the data, which is what find() returns for a miss; other offsets used by the change
// are not checked here.
std::string with(std::string data, std::size_t at, std::function<void(std::string&)> change) {
    if (at < data.size()) change(data);
    return data;
}

// A miss fails the test and returns data.size() instead of npos, so that sums such as find(...) +
// 40 don't wrap around.
std::size_t find(const std::string& data, std::string_view what, bool last = false) {
    const auto at = last ? data.rfind(what) : data.find(what);
    EXPECT_NE(at, std::string::npos) << "no " << what;
    return at == std::string::npos ? data.size() : at;
}

// Overwrites four existing bytes, highest first: 13 becomes 00 00 00 0D. The string must already
// reach at + 4, since nothing is appended.
void put_be32(std::string& data, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(ImageCheckTest, ValidImagesPassTheirWalkerAndNoOther) {
    for (const auto& s : samples()) {
        SCOPED_TRACE(s.label);
        ASSERT_FALSE(s.data.empty());
        // All five walkers see each sample, and only the one named by its format may say yes. This
        // catches a walker that accepts foreign data as well as one that refuses its own.
        for (const char* format : {"JPEG", "PNG", "GIF", "WEBP", "TIFF"})
            EXPECT_EQ(check_image(format, s.data), std::string_view(format) == s.format) << format;
    }
    // Restart markers and fill bytes inside a scan belong to the entropy-coded data.
    std::string jpeg = sample("jpeg");
    // A scan header takes at most 16 bytes with its marker (four components), so 40 bytes on lies
    // in the entropy-coded data and not in the header.
    const std::size_t middle = find(jpeg, "\xff\xda") + 40;
    EXPECT_TRUE(check_jpeg(std::string(jpeg).insert(middle, "\xff\xd3")));
    // FF FF 00 is a fill byte followed by a stuffed FF. The explicit length keeps the zero, which
    // would otherwise end the literal.
    EXPECT_TRUE(check_jpeg(std::string(jpeg).insert(middle, std::string("\xff\xff\x00", 3))));
    // FF D8 starts a new image, which has no place inside a scan, so this marker must not be
    // skipped like the restart marker above.
    EXPECT_FALSE(check_jpeg(std::string(jpeg).insert(middle, "\xff\xd8")));
    // Phones append data after the image's end; decoders ignore it and so do we.
    EXPECT_TRUE(check_jpeg(img::padded(sample("jpeg"), 100'000)));
    EXPECT_TRUE(check_png(sample("png") + "trailer"));
}

// Depth and colour go into IHDR as they are; the cases below use colour 0 for grey and 6 for RGBA.
struct PngLayout {
    std::uint32_t w, h;
    int depth, colour;
    bool interlaced = false;
};

// A PNG of the given layout whose image data is the zlib stream `zlib`, cut into `pieces`
// IDAT chunks; `between` goes after the first piece.
std::string png_with_stream(const PngLayout& layout, const std::string& zlib, int pieces = 1,
                            const std::string& between = {}) {
    std::string ihdr(13, '\0');
    put_be32(ihdr, 0, layout.w);
    put_be32(ihdr, 4, layout.h);
    ihdr[8] = static_cast<char>(layout.depth);
    ihdr[9] = static_cast<char>(layout.colour);
    ihdr[12] = layout.interlaced ? 1 : 0;
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + img::png_chunk("IHDR", ihdr);
    const std::size_t piece = (zlib.size() + pieces - 1) / pieces;
    for (int i = 0; i < pieces; ++i) {
        png += img::png_chunk("IDAT", zlib.substr(std::min(zlib.size(), i * piece), piece));
        if (i == 0) png += between;
    }
    return png + img::png_chunk("IEND", "");
}

// The same with `rows` (filter bytes included) compressed.
std::string png_from_rows(const PngLayout& layout, const std::string& rows, int pieces = 1,
                          const std::string& between = {}) {
    // qCompress puts a four-byte length before the zlib stream. IDAT must begin with the stream
    // itself, so those bytes are dropped.
    const QByteArray zlib = qCompress(QByteArray::fromStdString(rows)).mid(4);
    return png_with_stream(layout, zlib.toStdString(), pieces, between);
}

// The image data must hold every row the header promises, each with a known filter: the
// check must agree with the decoder, which can't show a file that is cut short.
TEST(ImageCheckTest, PngDataHoldsEveryRowTheHeaderPromises) {
    // Rows of `bytes` bytes after their filter byte; the filters cycle through 0..4.
    const auto rows = [](int count, int bytes) {
        std::string out;
        for (int r = 0; r < count; ++r)
            out += static_cast<char>(r % 5) + std::string(bytes, '\x55');
        return out;
    };
    const std::string grey = rows(4, 16);  // 16 x 4, 8-bit grey
    std::string bad_filter = grey;
    bad_filter[2 * 17] = 5;
    // Adam7 on 3 x 3 grey: passes of 1x1, 1x1, 2x1, 1x2 and 3x1 pixels, 15 bytes in all.
    const std::string adam7 = rows(1, 1) + rows(1, 1) + rows(1, 2) + rows(2, 1) + rows(1, 3);
    const PngLayout grey_16x4{16, 4, 8, 0}, rgba16_3x2{3, 2, 16, 6}, bits_9x2{9, 2, 1, 0};
    const PngLayout adam7_3x3{3, 3, 8, 0, true};
    // A stored block whose length disagrees with its complement.
    const std::string damaged("\x78\x01\x01\x44\x00\x00\x00", 7);
    // Every row, then a checksum one off: the decoder refuses it once the rows are read.
    std::string wrong_adler = qCompress(QByteArray::fromStdString(grey)).mid(4).toStdString();
    wrong_adler.back() = static_cast<char>(wrong_adler.back() ^ 1);
    const struct {
        const char* label;
        std::string png;
        bool accepted;
    } cases[] = {
        {"every row", png_from_rows(grey_16x4, grey), true},
        {"every row over three IDATs", png_from_rows(grey_16x4, grey, 3), true},
        {"one byte short", png_from_rows(grey_16x4, grey.substr(0, grey.size() - 1)), false},
        {"one row short", png_from_rows(grey_16x4, grey.substr(0, 3 * 17)), false},
        {"no rows", png_from_rows(grey_16x4, ""), false},
        {"a filter type the decoder doesn't know", png_from_rows(grey_16x4, bad_filter), false},
        {"IDATs split by another chunk",
         png_from_rows(grey_16x4, grey, 2, img::png_chunk("tEXt", std::string("a\0b", 3))), false},
        {"a damaged stream", png_with_stream(grey_16x4, damaged + grey), false},
        {"a wrong Adler-32", png_with_stream(grey_16x4, wrong_adler), false},
        {"interlaced, every pass", png_from_rows(adam7_3x3, adam7), true},
        {"interlaced, the last pass short", png_from_rows(adam7_3x3, adam7.substr(0, 14)), false},
        {"1-bit grey, 9 pixels a row", png_from_rows(bits_9x2, rows(2, 2)), true},
        {"1-bit grey, a byte short", png_from_rows(bits_9x2, rows(2, 2).substr(0, 5)), false},
        {"16-bit RGBA", png_from_rows(rgba16_3x2, rows(2, 24)), true},
        {"16-bit RGBA read as 8-bit", png_from_rows(rgba16_3x2, rows(2, 12)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_png(c.png), c.accepted) << c.label;
        const QImage decoded = QImage::fromData(QByteArray::fromStdString(c.png), "PNG");
        EXPECT_EQ(!decoded.isNull(), c.accepted) << c.label << ": the decoder disagrees";
    }
}

// A GIF of one 1-pixel-high frame: logical screen, then the frame's place and size.
std::string gif_of(int screen_w, int screen_h, int left, int top, int w, int h) {
    // GIF stores sizes low byte first: 300 = 0x012C becomes 2C 01. Two bytes hold values up to
    // 65535.
    const auto le16 = [](int v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    // The 0x80 flag announces a two-entry colour table, the six bytes before the 0x2C that opens
    // the frame. The pixel data 44 01 holds three 3-bit codes, read from the low end: 4 (clear), 0
    // (one pixel) and 5 (end). It stays the same whatever size the frame claims, so the file is
    // always 35 bytes long.
    return "GIF89a" + le16(screen_w) + le16(screen_h) +
           std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c", 10) + le16(left) + le16(top) +
           le16(w) + le16(h) + std::string("\x00\x02\x02\x44\x01\x00\x3b", 7);
}

// The pixel limit counts the canvas that decoding allocates. For a GIF that is the logical
// screen, which the image library's header size may not show: a 35-byte file could hold the
// decoder to a canvas of any size.
TEST(ImageCheckTest, GifSizeIsTheCanvasTheDecoderAllocates) {
    // Covers a zero screen, frames larger than or outside the screen, and a screen with only one
    // side zero. The expected size is taken from the decoded image and not written down, as the
    // decoder's own rule is what counts.
    const struct {
        int screen_w, screen_h, left, top, w, h;
    } cases[] = {
        {0, 0, 10, 5, 100, 50},   {200, 100, 0, 0, 300, 50}, {1052, 3242, 18, 0, 1, 1},
        {3000, 3000, 0, 0, 1, 1}, {5000, 0, 0, 0, 1, 7},     {100, 100, 150, 150, 10, 10},
    };
    for (const auto& c : cases) {
        const std::string gif = gif_of(c.screen_w, c.screen_h, c.left, c.top, c.w, c.h);
        const QImage decoded = QImage::fromData(QByteArray::fromStdString(gif), "GIF");
        const auto header = identify_image(gif);
        // Must be a fatal assertion, because the next lines dereference the header.
        ASSERT_TRUE(header && !decoded.isNull()) << c.screen_w << "x" << c.screen_h;
        EXPECT_EQ(header->width, decoded.width()) << c.screen_w << "x" << c.screen_h;
        EXPECT_EQ(header->height, decoded.height()) << c.screen_w << "x" << c.screen_h;
    }
    // Past the limit: refused from the header, never decoded.
    EXPECT_EQ(check_photo_refusal(gif_of(65535, 65535, 0, 0, 1, 1)), UNSUPPORTED);
    // 10'000 x 8'001 is 80'010'000 pixels and is refused, while 10'000 x 8'000 = 80'000'000 below
    // still passes, so the limit itself is allowed.
    EXPECT_EQ(check_photo_refusal(gif_of(10'000, 8'001, 0, 0, 1, 1)), UNSUPPORTED);
    // The screen is zero and the frame only 200 x 200, yet its offset pushes the canvas past the
    // limit.
    EXPECT_EQ(check_photo_refusal(gif_of(0, 0, 65535, 65535, 200, 200)), UNSUPPORTED);
    EXPECT_EQ(check_photo_refusal(gif_of(10'000, 8'000, 0, 0, 1, 1)), "accepted as .gif");
}

// `count` empty refinement scans of the first component just before the end marker.
std::string with_empty_scans(const std::string& jpeg, int count) {
    // Each scan is a bare header: length 8, one component with id 1, coefficients 1 to 63 and no
    // data after it. The length 10 is given because the bytes contain zeros.
    std::string scans;
    for (int i = 0; i < count; ++i) scans.append("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    // Expects the JPEG to end in its two-byte end marker, which is cut off and put back after the
    // added scans.
    return jpeg.substr(0, jpeg.size() - 2) + scans + "\xff\xd9";
}

// The counterpart of the 10'000-scan case among the damaged images: any limit on scans has to lie
// between the two.
TEST(ImageCheckTest, ProgressiveScriptsOfRealEncodersPass) {
    // More scans than any encoder's script writes, yet still accepted.
    EXPECT_TRUE(check_jpeg(with_empty_scans(sample("progressive jpeg"), 60)));
}

TEST(ImageCheckTest, DamagedImagesAreRefusedAsInvalidData) {
    const std::string jpeg = sample("jpeg"), progressive = sample("progressive jpeg");
    const std::string png = sample("png"), gif = sample("animated gif");
    const std::string webp = sample("webp lossy"), webp_lossless = sample("webp lossless");
    const std::string webp_alpha = sample("webp with alpha"), tiff = sample("big-endian tiff");
    // The two bytes after a marker are the segment length, so FF FF claims 65535 bytes. Four bytes
    // past the scan marker stands the component count; changing it alone breaks the rule that the
    // length is 6 + 2 x count.
    const std::size_t dqt = find(jpeg, "\xff\xdb"), sos = find(jpeg, "\xff\xda");
    // Both offsets point at the chunk's type. A PNG length lies four bytes before it, and idat +
    // 10 is payload, so flipping a bit there leaves the stored CRC stale. In WebP the payload
    // starts at vp8 + 8, and a three-byte frame tag puts the start code at vp8 + 11.
    const std::size_t idat = find(png, "IDAT"), vp8 = find(webp, "VP8 ");
    // WebP sizes are little-endian, so 0x7F in alph + 7, the top byte, claims over two billion
    // bytes. The VP8X edit sets the low byte of the canvas width, stored minus one: 9 means 10
    // pixels for an image 40 wide.
    const std::size_t alph = find(webp_alpha, "ALPH");
    std::string png_without_idat = img::png_with_header(16, 1);
    // Starts at IDAT's length field and removes everything up to IEND's length field, so the
    // chunks that remain are whole.
    png_without_idat.erase(find(png_without_idat, "IDAT") - 4,
                           find(png_without_idat, "IEND") - find(png_without_idat, "IDAT"));
    const struct {
        const char* label;
        const char* format;
        std::string data;
    } cases[] = {
        {"jpeg without EOI", "JPEG", jpeg.substr(0, jpeg.size() - 2)},
        {"jpeg cut in its scan", "JPEG", jpeg.substr(0, jpeg.size() * 2 / 3)},
        {"jpeg segment longer than the data", "JPEG",
         with(jpeg, dqt, [&](std::string& d) { d[dqt + 2] = d[dqt + 3] = '\xff'; })},
        {"jpeg scan header of the wrong length", "JPEG",
         with(jpeg, sos, [&](std::string& d) { d[sos + 4] = 2; })},
        {"jpeg EOI before any scan", "JPEG", jpeg.substr(0, sos) + "\xff\xd9"},
        {"progressive jpeg cut in a later scan", "JPEG",
         progressive.substr(0, find(progressive, "\xff\xda", true) + 30)},
        // Each scan is a pass over the whole image when decoded: 10 bytes cost seconds.
        {"progressive jpeg with thousands of empty scans", "JPEG",
         with_empty_scans(progressive, 10'000)},
        {"png without IEND", "PNG", png.substr(0, png.size() - 12)},
        {"png with a wrong CRC", "PNG",
         with(png, idat, [&](std::string& d) { d[idat + 10] ^= 1; })},
        {"png chunk longer than the data", "PNG",
         with(png, idat, [&](std::string& d) { put_be32(d, idat - 4, 0x10000000); })},
        {"png without IDAT", "PNG", png_without_idat},
        {"gif without trailer", "GIF", gif.substr(0, gif.size() - 1)},
        {"gif cut in image data", "GIF", gif.substr(0, gif.size() - 4)},
        {"gif with an unknown block", "GIF", gif.substr(0, gif.size() - 1) + "\x99\x3b"},
        {"gif without an image", "GIF", gif.substr(0, 19) + "\x3b"},
        {"webp cut", "WEBP", webp.substr(0, webp.size() - 10)},
        {"webp RIFF size past the data", "WEBP",
         with(webp, 4, [](std::string& d) { d[4] = static_cast<char>(d[4] + 2); })},
        {"webp VP8 without start code", "WEBP",
         with(webp, vp8, [&](std::string& d) { d[vp8 + 11] = 0; })},
        {"webp lossless without signature", "WEBP",
         with(webp_lossless, 20, [](std::string& d) { d[20] = 0; })},
        {"webp canvas smaller than its image", "WEBP",
         with(webp_alpha, find(webp_alpha, "VP8X") + 12,
              [&](std::string& d) { d[find(webp_alpha, "VP8X") + 12] = 9; })},
        {"webp chunk past the RIFF", "WEBP",
         with(webp_alpha, alph, [&](std::string& d) { d[alph + 7] = '\x7f'; })},
        {"tiff strip past the end", "TIFF",
         with(tiff, 102, [](std::string& d) { put_be32(d, 102, 400); })},
        {"tiff IFD chain back to itself", "TIFF",
         with(tiff, 106, [](std::string& d) { put_be32(d, 106, 8); })},
        {"tiff IFD past the end", "TIFF",
         with(tiff, 4, [](std::string& d) { put_be32(d, 4, 10'000); })},
        {"tiff without strips", "TIFF",
         with(tiff, 70,
              [](std::string& d) {
                  // With the directory at offset 8, its entries start at 10, so byte 70 opens the
                  // sixth one: 10 + 5 x 12. Its tag becomes 0x03E7 = 999.
                  d[70] = '\x03';
                  d[71] = '\xe7';
              })},
        {"one byte", "JPEG", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(check_image(c.format, c.data));
        // check_photo gets no format name. The data must be refused as damaged, not as an
        // unsupported format.
        EXPECT_EQ(check_photo_refusal(c.data), BAD_DATA);
    }
}

TEST(ImageCheckTest, HeifWithoutThePluginIsInvalidData) {
    const std::string heif = img::heif(64, 64);
    // The encoder depends on the libheif build, so its absence skips the test instead of failing
    // it.
    if (heif.empty()) GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIF";
    EXPECT_EQ(FORMATS().count("HEIF"), 0u);
    EXPECT_FALSE(check_heif(heif));
    EXPECT_EQ(check_photo_refusal(heif), BAD_DATA);
}

// Every prefix and many random corruptions of each sample: the walkers must stay inside
// the data (the sanitizer builds watch that) and refuse every strict prefix of a format
// whose end is marked.
TEST(ImageCheckTest, PrefixesAndCorruptionsNeverReadOutside) {
    // The fixed seed repeats the same corruptions in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (const auto& s : samples()) {
        SCOPED_TRACE(s.label);
        // TIFF has no end marker, so no verdict is demanded for its prefixes; they are still
        // walked.
        const bool end_marked = std::string_view(s.format) != "TIFF";
        for (std::size_t n = 0; n < s.data.size(); ++n) {
            const bool ok = check_image(s.format, std::string_view(s.data).substr(0, n));
            if (end_marked) {
                ASSERT_FALSE(ok) << "prefix of " << n << " bytes";
            }
        }
        for (int round = 0; round < 500; ++round) {
            // Starts from the intact sample in each round, so damage doesn't pile up.
            std::string damaged = s.data;
            // Three random bytes may leave an image that is still valid, so the verdict below is
            // discarded and only the walk itself matters.
            for (int k = 0; k < 3; ++k)
                damaged[random() % damaged.size()] = static_cast<char>(random());
            (void)check_image(s.format, damaged);
        }
    }
}

TEST(ImageCheckTest, PngCrcMatchesTheStandardCheckValue) {
    EXPECT_EQ(png_crc32("123456789"), 0xCBF43926u);
    std::string long_input(1000, '\0');
    // 31 is odd, so the low byte of i * 31 runs through all 256 values before it repeats, and the
    // input contains each of them.
    for (std::size_t i = 0; i < long_input.size(); ++i) long_input[i] = static_cast<char>(i * 31);
    std::uint32_t bitwise = 0xFFFFFFFFu;
    for (unsigned char c : long_input) {
        bitwise ^= c;
        // A table-free CRC to compare with. The mask 0 - (bitwise & 1) is all ones for a set low
        // bit and zero otherwise, so the polynomial is applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k) bitwise = (bitwise >> 1) ^ (0xEDB88320u & (0u - (bitwise & 1)));
    }
    EXPECT_EQ(png_crc32(long_input), ~bitwise);
    // The second argument continues from a finished CRC: 300 bytes and then 700 must give the same
    // value as 1000 at once.
    EXPECT_EQ(png_crc32(long_input.substr(300), png_crc32(long_input.substr(0, 300))), ~bitwise);
}

}  // namespace
}  // namespace zantrel
