#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <vector>

#include "base/checksum.hpp"
#include "base/failures.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace img = test_images;

const std::string BAD_DATA = "Dữ liệu ảnh không hợp lệ";

struct Sample {
    const char* label;
    const char* format;
    std::string data;
};

// Valid images of every walker's format, in the variants that exercise its paths. The HEIF
// plugin is never loaded in this program.
const std::vector<Sample>& samples() {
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

std::string sample(const char* label) {
    for (const auto& s : samples())
        if (std::string_view(s.label) == label) return s.data;
    ADD_FAILURE() << "no sample " << label;
    return {};
}

std::string check_photo_refusal(const std::string& data) {
    try {
        return "accepted as " + check_photo(data);
    } catch (const InvalidPhotoError& e) {
        return e.what();
    }
}

std::string with(std::string data, std::size_t at, std::function<void(std::string&)> change) {
    if (at < data.size()) change(data);
    return data;
}

std::size_t find(const std::string& data, std::string_view what, bool last = false) {
    const auto at = last ? data.rfind(what) : data.find(what);
    EXPECT_NE(at, std::string::npos) << "no " << what;
    return at == std::string::npos ? data.size() : at;
}

void put_be32(std::string& data, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(ImageCheckTest, ValidImagesPassTheirWalkerAndNoOther) {
    for (const auto& s : samples()) {
        SCOPED_TRACE(s.label);
        ASSERT_FALSE(s.data.empty());
        for (const char* format : {"JPEG", "PNG", "GIF", "WEBP", "TIFF"})
            EXPECT_EQ(check_image(format, s.data), std::string_view(format) == s.format) << format;
    }
    // Restart markers and fill bytes inside a scan belong to the entropy-coded data.
    std::string jpeg = sample("jpeg");
    const std::size_t middle = find(jpeg, "\xff\xda") + 40;
    EXPECT_TRUE(check_jpeg(std::string(jpeg).insert(middle, "\xff\xd3")));
    EXPECT_TRUE(check_jpeg(std::string(jpeg).insert(middle, std::string("\xff\xff\x00", 3))));
    EXPECT_FALSE(check_jpeg(std::string(jpeg).insert(middle, "\xff\xd8")));
    // Phones append data after the image's end; decoders ignore it and so do we.
    EXPECT_TRUE(check_jpeg(img::padded(sample("jpeg"), 100'000)));
    EXPECT_TRUE(check_png(sample("png") + "trailer"));
}

// `count` empty refinement scans of the first component just before the end marker.
std::string with_empty_scans(const std::string& jpeg, int count) {
    std::string scans;
    for (int i = 0; i < count; ++i) scans.append("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    return jpeg.substr(0, jpeg.size() - 2) + scans + "\xff\xd9";
}

TEST(ImageCheckTest, ProgressiveScriptsOfRealEncodersPass) {
    // More scans than any encoder's script writes, yet still accepted.
    EXPECT_TRUE(check_jpeg(with_empty_scans(sample("progressive jpeg"), 60)));
}

// A little-endian TIFF of one strip holding `strip_bytes` bytes, with the layout given.
struct TiffLayout {
    std::uint32_t width, height;
    std::uint16_t bits, samples, photometric, sample_format, compression;
    std::uint32_t strip_bytes;
};

std::string tiny_tiff(const TiffLayout& l) {
    const std::vector<std::array<std::uint32_t, 3>> entries = {
        {256, 4, l.width},        {257, 4, l.height},      {258, 3, l.bits},
        {259, 3, l.compression},  {262, 3, l.photometric}, {273, 4, 0},
        {277, 3, l.samples},      {278, 4, l.height},      {279, 4, l.strip_bytes},
        {339, 3, l.sample_format}};
    const std::uint32_t strip_at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::string out("II*\0\x08\0\0\0", 8);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& [tag, type, value] : entries) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        put(tag == 273 ? strip_at : value, type == 3 ? 2 : 4);
        if (type == 3) put(0, 2);
    }
    put(0, 4);
    out.append(l.strip_bytes, '\x55');
    return out;
}

TEST(ImageCheckTest, TiffLayoutsTheReaderCantDecodeAreRefused) {
    constexpr std::uint16_t RGB = 2, CMYK = 5, UNSIGNED = 1, FLOAT = 3, PLAIN = 1, DEFLATE = 8;
    const struct {
        const char* label;
        TiffLayout layout;
        bool accepted;
    } cases[] = {
        {"8-bit RGB, every row stored", {100, 100, 8, 3, RGB, UNSIGNED, PLAIN, 30'000}, true},
        {"8-bit RGB, rows cut short", {100, 100, 8, 3, RGB, UNSIGNED, PLAIN, 15'000}, false},
        {"8-bit CMYK", {100, 100, 8, 4, CMYK, UNSIGNED, PLAIN, 40'000}, true},
        {"16-bit CMYK", {100, 100, 16, 4, CMYK, UNSIGNED, PLAIN, 80'000}, false},
        // 48 MP: 8-bit fits Qt's allocation limit, 32-bit float needs 768 MB.
        {"8-bit RGB, 48 MP compressed", {8000, 6000, 8, 3, RGB, UNSIGNED, DEFLATE, 1000}, true},
        {"float RGB, 48 MP compressed", {8000, 6000, 32, 3, RGB, FLOAT, DEFLATE, 1000}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_tiff(tiny_tiff(c.layout)), c.accepted) << c.label;
}

TEST(ImageCheckTest, DamagedImagesAreRefusedAsInvalidData) {
    const std::string jpeg = sample("jpeg"), progressive = sample("progressive jpeg");
    const std::string png = sample("png"), gif = sample("animated gif");
    const std::string webp = sample("webp lossy"), webp_lossless = sample("webp lossless");
    const std::string webp_alpha = sample("webp with alpha"), tiff = sample("big-endian tiff");
    const std::size_t dqt = find(jpeg, "\xff\xdb"), sos = find(jpeg, "\xff\xda");
    const std::size_t idat = find(png, "IDAT"), vp8 = find(webp, "VP8 ");
    const std::size_t alph = find(webp_alpha, "ALPH");
    std::string png_without_idat = img::png_with_header(16, 1);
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
                  d[70] = '\x03';
                  d[71] = '\xe7';
              })},
        {"one byte", "JPEG", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(check_image(c.format, c.data));
        EXPECT_EQ(check_photo_refusal(c.data), BAD_DATA);
    }
}

TEST(ImageCheckTest, HeifWithoutThePluginIsInvalidData) {
    const std::string heif = img::heif(64, 64);
    if (heif.empty()) GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIF";
    EXPECT_EQ(FORMATS().count("HEIF"), 0u);
    EXPECT_FALSE(check_heif(heif));
    EXPECT_EQ(check_photo_refusal(heif), BAD_DATA);
}

// Every prefix and many random corruptions of each sample: the walkers must stay inside
// the data (the sanitizer builds watch that) and refuse every strict prefix of a format
// whose end is marked.
TEST(ImageCheckTest, PrefixesAndCorruptionsNeverReadOutside) {
    std::mt19937 random(7);
    for (const auto& s : samples()) {
        SCOPED_TRACE(s.label);
        const bool end_marked = std::string_view(s.format) != "TIFF";
        for (std::size_t n = 0; n < s.data.size(); ++n) {
            const bool ok = check_image(s.format, std::string_view(s.data).substr(0, n));
            if (end_marked) {
                ASSERT_FALSE(ok) << "prefix of " << n << " bytes";
            }
        }
        for (int round = 0; round < 500; ++round) {
            std::string damaged = s.data;
            for (int k = 0; k < 3; ++k)
                damaged[random() % damaged.size()] = static_cast<char>(random());
            (void)check_image(s.format, damaged);
        }
    }
}

TEST(ImageCheckTest, PngCrcMatchesTheStandardCheckValue) {
    EXPECT_EQ(png_crc32("123456789"), 0xCBF43926u);
    std::string long_input(1000, '\0');
    for (std::size_t i = 0; i < long_input.size(); ++i) long_input[i] = static_cast<char>(i * 31);
    std::uint32_t bitwise = 0xFFFFFFFFu;
    for (unsigned char c : long_input) {
        bitwise ^= c;
        for (int k = 0; k < 8; ++k) bitwise = (bitwise >> 1) ^ (0xEDB88320u & (0u - (bitwise & 1)));
    }
    EXPECT_EQ(png_crc32(long_input), ~bitwise);
    EXPECT_EQ(png_crc32(long_input.substr(300), png_crc32(long_input.substr(0, 300))), ~bitwise);
}

}  // namespace
}  // namespace zantrel
