// The clipboard forms of a photo: upright, without alpha, as PNG and as a packed DIB.
#include <gtest/gtest.h>

#include <cstring>

#include "base/failures.hpp"
#include "desktop/platform/clipboard_image.hpp"
#include "test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace testing;

// Checks how a photo becomes clipboard data by looking at pixels and at raw bytes. Photos are
// written into a temporary directory and opened upright without alpha, and one result is passed on
// to the PNG encoder. The DIB test builds its own small image instead, so that its bytes can be
// predicted. DIB header fields are read as little-endian numbers, from the highest byte down, so
// the bytes 28 00 00 00 give 40.
std::uint32_t le32(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    return value;
}

TEST(ClipboardImage, TurnsThePhotoUprightAndDropsItsAlpha) {
    TempDir dir;
    write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
    const QImage upright = open_upright_rgb(dir / "photo.jpg");
    EXPECT_EQ(upright.size(), QSize(32, 64));
    EXPECT_TRUE(near(upright.pixel(16, 8), Qt::red));

    write_file(dir / "photo.png", transparent_png().toStdString());
    const QImage opaque = open_upright_rgb(dir / "photo.png");
    EXPECT_FALSE(opaque.hasAlphaChannel());
    EXPECT_EQ(opaque.pixel(12, 4), qRgb(255, 0, 0));  // the colour stays, the alpha goes

    const std::string png = clipboard_png(opaque);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    // The signature takes 8 bytes, the IHDR length and type 8 more, width and height another 8, so
    // the bit depth is at byte 24.
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 2) << "colour type RGB, no alpha";
}

TEST(ClipboardImage, TheBitmapIsAPackedDibWithoutTheFileHeader) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(200, 100, 50));  // top left
    const std::string dib = clipboard_dib(image);
    EXPECT_EQ(le32(dib, 0), 40u) << "BITMAPINFOHEADER";
    EXPECT_EQ(le32(dib, 4), 3u);
    EXPECT_EQ(le32(dib, 8), 2u);
    EXPECT_EQ(static_cast<unsigned char>(dib[14]), 24) << "bits per pixel";
    EXPECT_EQ(le32(dib, 16), 0u) << "uncompressed";
    // Rows of 9 bytes padded to 12, bottom row first, pixels as blue, green, red.
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    EXPECT_EQ(dib.substr(40, 3), "\x1E\x14\x0A");
    // The top row comes second, at 40 + 12 = 52, and its first pixel (200, 100, 50) is stored as
    // 50, 100, 200.
    EXPECT_EQ(dib.substr(52, 3), "\x32\x64\xC8");
}

TEST(ClipboardImage, AnUnreadableFileIsAnOsFailureAndBrokenDataAnInvalidPhoto) {
    TempDir dir;
    EXPECT_THROW(open_upright_rgb(dir / "missing.jpg"), OsError);
    write_file(dir / "broken.jpg", "\xFF\xD8\xFF\xE0 not really a photo");
    EXPECT_THROW(open_upright_rgb(dir / "broken.jpg"), InvalidPhotoError);
}

}  // namespace
}  // namespace zantrel
