// What an upload may cost before Qt's readers see it: text chunks, animation canvases and
// scan scripts are bounded by our walkers, and the memory the whole check takes stays small
// whatever the headers declare. Memory is read as the peak of a child process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "base/failures.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace img = test_images;

const std::string BAD_DATA = "Dữ liệu ảnh không hợp lệ";
const std::string UNSUPPORTED = "Định dạng ảnh không được hỗ trợ";

std::string refusal(const std::string& data) {
    try {
        return "accepted as " + check_photo(data);
    } catch (const InvalidPhotoError& e) {
        return e.what();
    }
}

std::string zlib(const std::string& text) {
    return qCompress(QByteArray::fromStdString(text)).mid(4).toStdString();
}

std::string le(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

// A valid PNG with `before` after its IHDR and `after` between its last IDAT and its IEND.
std::string png_with(const std::string& before, const std::string& after = {}) {
    img::ensure_qt_app();
    std::string png = img::encode("png", 24, 16);
    png.insert(png.size() - 12, after);
    return png.insert(8 + 25, before);
}

std::string repeated(int count, const std::string& chunk) {
    std::string out;
    for (int i = 0; i < count; ++i) out += chunk;
    return out;
}

// Signature, IHDR and the head of a tEXt chunk that declares nearly 2 GiB: 41 bytes.
std::string png_declaring_huge_text() {
    std::string png = png_with("").substr(0, 8 + 25);
    return png + std::string("\x7f\xff\xff\xf0", 4) + "tEXt";
}

// zTXt of `bytes` spaces: a few KiB in the file, `bytes` once inflated.
std::string ztxt(std::size_t bytes) {
    return img::png_chunk("zTXt", std::string("Comment\0\0", 9) + zlib(std::string(bytes, ' ')));
}

// The decoder allocates each text-like chunk at its length and inflates the compressed ones
// whole, before the image data and again after it: 64 chunks and 1 MiB in all are allowed.
TEST(ImageBoundsTest, PngTextChunksAreBoundedBeforeAndAfterTheImageData) {
    const std::string text = img::png_chunk("tEXt", std::string("Title\0Beach", 11));
    const std::string itxt_plain =
        img::png_chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + "<x/>");
    const std::string itxt_deflated = img::png_chunk(
        "iTXt", std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + zlib(std::string(1'100'000, 'x')));
    const std::string icc = img::png_chunk(
        "iCCP", std::string("ICC profile\0\0", 13) + zlib(std::string(600'000, 'p')));
    const std::string splt =
        img::png_chunk("sPLT", "p" + std::string(1, '\0') + std::string(1'100'000, '\x08'));
    const struct {
        const char* label;
        std::string png;
        bool accepted;
    } cases[] = {
        {"a few text chunks on both sides", png_with(text + itxt_plain, text + ztxt(1000)), true},
        {"64 tEXt", png_with(repeated(40, text), repeated(24, text)), true},
        {"65 tEXt", png_with(repeated(40, text), repeated(25, text)), false},
        {"a profile of 600 KB", png_with(icc), true},
        {"zTXt of 2 MiB before IDAT", png_with(ztxt(2 << 20)), false},
        {"zTXt of 2 MiB after IDAT", png_with("", ztxt(2 << 20)), false},
        {"40 zTXt of 30 KB", png_with(repeated(40, ztxt(30'000))), false},
        {"150 zTXt of 8 KB after IDAT", png_with("", repeated(150, ztxt(8'000))), false},
        {"compressed iTXt of 1.1 MB", png_with(itxt_deflated), false},
        {"sPLT of 1.1 MB", png_with(splt), false},
        {"half the budget on each side", png_with(ztxt(500'000), ztxt(500'000)), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_png(c.png), c.accepted) << c.label;
        EXPECT_EQ(refusal(c.png), c.accepted ? "accepted as .png" : BAD_DATA) << c.label;
    }
    EXPECT_EQ(png_declaring_huge_text().size(), 41u);
    EXPECT_EQ(refusal(png_declaring_huge_text()), BAD_DATA);
}

// The size counted is the canvas, read by us: Qt's reader allocates the whole canvas when
// asked for its size. Every frame must lie inside it and match its image.
TEST(ImageBoundsTest, AnimatedWebpIsMeasuredByItsCanvasAndItsFramesLieInside) {
    const std::string ok = img::webp_animated(128, 96, {{0, 0}, {112, 80}});
    ASSERT_TRUE(check_webp(ok));
    const auto header = identify_image(ok);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 128);
    EXPECT_EQ(header->height, 96);
    EXPECT_EQ(refusal(ok), "accepted as .webp");
    QImage first = QImage::fromData(QByteArray::fromStdString(ok), "WEBP");
    EXPECT_EQ(first.size(), QSize(128, 96));
    const struct {
        const char* label;
        std::string webp;
    } refused[] = {
        {"a frame past the right edge", img::webp_animated(128, 96, {{114, 0}})},
        {"a frame past the bottom edge", img::webp_animated(128, 96, {{0, 82}})},
        {"a frame larger than its image", img::webp_animated(128, 96, {{0, 0, 20, 20}})},
        {"a frame before ANIM", img::webp_animated(128, 96, {{0, 0}}, false)},
        {"no frame", img::webp_animated(128, 96, {})},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(check_webp(c.webp)) << c.label;
        EXPECT_EQ(refusal(c.webp), BAD_DATA) << c.label;
    }
    EXPECT_EQ(refusal(img::webp_animated(10'000, 8'001, {{0, 0}})), UNSUPPORTED);
    EXPECT_EQ(refusal(img::webp_animated(10'000, 8'000, {{0, 0}})), "accepted as .webp");
}

// The alpha of a lossy image is walked with it: a header the decoder refuses, or raw alpha
// shorter than the image, is refused.
TEST(ImageBoundsTest, WebpAlphaIsWalkedWithItsImage) {
    img::ensure_qt_app();
    const std::string webp = img::encode("webp", 40, 30, 80, false, true);
    const std::size_t alph = webp.find("ALPH");
    ASSERT_NE(alph, std::string::npos);
    ASSERT_TRUE(check_webp(webp));
    for (const unsigned char header : {0x03, 0x02, 0x40, 0x20}) {
        std::string damaged = webp;
        damaged[alph + 8] = static_cast<char>(header);
        EXPECT_FALSE(check_webp(damaged)) << int{header};
    }
    // Uncompressed alpha: one byte for each of the 40 x 30 pixels, or one too few.
    const auto raw_alpha = [&](std::size_t bytes) {
        std::string raw =
            webp.substr(0, alph) + img::riff_chunk("ALPH", std::string(1 + bytes, '\0'));
        raw += webp.substr(webp.find("VP8 "));
        return raw.replace(4, 4, le(static_cast<std::uint32_t>(raw.size() - 8), 4));
    };
    EXPECT_TRUE(check_webp(raw_alpha(40 * 30)));
    EXPECT_FALSE(check_webp(raw_alpha(40 * 30 - 1)));
}

// The scans of a progressive JPEG as libjpeg accepts them: a later scan with Ss > Se, past 63,
// or out of its successive approximation makes the photo undecodable after it was "saved".
TEST(ImageBoundsTest, ProgressiveScanParametersMustBeValid) {
    img::ensure_qt_app();
    const std::string jpeg = img::encode("jpeg", 64, 48, 90, true);
    ASSERT_TRUE(check_jpeg(jpeg));
    // The parameters of the second scan, after its component selectors.
    const std::size_t sos = jpeg.find("\xff\xda", jpeg.find("\xff\xda") + 2);
    ASSERT_NE(sos, std::string::npos);
    const std::size_t params = sos + 5 + 2 * static_cast<unsigned char>(jpeg[sos + 4]);
    const auto scan = [&](int ss, int se, int ah_al) {
        std::string out = jpeg;
        out[params] = static_cast<char>(ss);
        out[params + 1] = static_cast<char>(se);
        out[params + 2] = static_cast<char>(ah_al);
        return out;
    };
    const int ss = static_cast<unsigned char>(jpeg[params]);
    ASSERT_GT(ss, 0) << "the second scan of Qt's script is an AC band";
    const std::string ss_after_se = scan(ss, ss - 1, jpeg[params + 2]);
    EXPECT_FALSE(check_jpeg(ss_after_se));
    EXPECT_EQ(refusal(ss_after_se), BAD_DATA);
    EXPECT_TRUE(QImage::fromData(QByteArray::fromStdString(ss_after_se)).isNull())
        << "the decoder refuses it too";
    for (const auto& [label, data] : std::initializer_list<std::pair<const char*, std::string>>{
             {"Se past 63", scan(1, 64, 0)},
             {"a DC scan with Se", scan(0, 5, 0)},
             {"Al not one below Ah", scan(1, 5, 0x31)},
             {"Al past 13", scan(1, 5, 0x0e)},
             {"a refinement before the first pass", scan(1, 5, 0x10)}})
        EXPECT_FALSE(check_jpeg(data)) << label;
}

// Peak resident memory, in MiB, of a child process that checks `data`.
double check_peak_mib(const std::string& data) {
    img::ensure_qt_app();
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            (void)check_photo(data);
        } catch (const InvalidPhotoError&) {
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return usage.ru_maxrss / 1024.0;
}

// Whatever a header declares, the check costs about what a small photo's does: a 41-byte PNG
// had libpng allocate and clear 2 GiB, text chunks are inflated whole, and Qt's WebP reader
// fills an animation's canvas when asked for its size.
TEST(ImageBoundsTest, TheCheckCostsLittleMemoryWhateverTheHeadersDeclare) {
    const double plain = check_peak_mib(png_with(""));
    const struct {
        const char* label;
        std::string data;
    } cases[] = {
        {"41-byte PNG declaring a 2 GiB tEXt", png_declaring_huge_text()},
        {"40 zTXt of 7.5 MB before IDAT", png_with(repeated(40, ztxt(7'500'000)))},
        // Refused by the pixel limit, yet Qt's reader filled a 600 MB canvas to say so.
        {"animated WebP of 150 MP", img::webp_animated(12'500, 12'000, {{0, 0}})},
    };
    for (const auto& c : cases) {
        const double peak = check_peak_mib(c.data);
        EXPECT_LT(peak, plain + 48) << c.label << ": " << peak << " MiB, a plain PNG " << plain;
    }
}

}  // namespace
}  // namespace zantrel
