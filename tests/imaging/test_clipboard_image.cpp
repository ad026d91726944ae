// The clipboard forms of a photo: upright, without alpha, as PNG and as a packed DIB.
#include <gtest/gtest.h>

#include <cstring>

#include "base/failures.hpp"
#include "imaging/clipboard_png.hpp"
#include "platform/test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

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
    EXPECT_EQ(opaque.pixel(12, 4), qRgb(255, 127, 127));  // half-transparent red on white

    const std::string png = clipboard_png(opaque);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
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
    EXPECT_EQ(dib.substr(52, 3), "\x32\x64\xC8");
}

// The Windows bitmap is written turned, straight from the photo as stored: for every EXIF
// orientation it holds the pixels of Qt's upright image as Qt's BMP writer stores them.
TEST(ClipboardImage, TheBitmapIsWrittenUprightForEveryOrientation) {
    TempDir dir;
    QImage picture(37, 21, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 6, y * 12, (x * y) & 255));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const fs::path path = dir / (std::to_string(orientation) + ".jpg");
        write_file(path, jpeg_with_orientation(picture, orientation).toStdString());
        const StoredPhoto photo = read_stored_photo(path);
        std::string dib(dib_size(photo), '\x55');
        write_dib(photo, reinterpret_cast<std::uint8_t*>(dib.data()));
        const std::string qt_bmp = encode(open_upright_rgb(path), "bmp").toStdString();
        ASSERT_EQ(dib.size() + 14, qt_bmp.size());
        EXPECT_EQ(dib.substr(0, 12), qt_bmp.substr(14, 12)) << "header size, width, height";
        EXPECT_EQ(dib.substr(40), qt_bmp.substr(54)) << "rows, bottom first, padding zero";
    }
}

// Pasting opens photos of up to 80 megapixels, more than Qt's default allocation limit
// (256 MiB) allows at 4 bytes a pixel. This test program never identifies an upload, so
// nothing else has raised the limit: opening the photo must see to it itself.
TEST(ClipboardImage, OpensAPhotoAboveQtsDefaultLimitWithoutIdentificationHavingRun) {
    TempDir dir;
    QImage big(9000, 8000, QImage::Format_RGB32);  // 72 megapixels, 275 MiB decoded
    big.fill(qRgb(40, 90, 160));
    write_file(dir / "big.jpg", jpeg_with_orientation(big, 6).toStdString());
    big = QImage();
    const StoredPhoto photo = read_stored_photo(dir / "big.jpg");
    EXPECT_EQ(photo.image.size(), QSize(9000, 8000));
    EXPECT_EQ(photo.turn, QImageIOHandler::TransformationRotate90);
}

TEST(ClipboardImage, AnUnreadableFileIsAnOsFailureAndBrokenDataAnInvalidPhoto) {
    TempDir dir;
    EXPECT_THROW(open_upright_rgb(dir / "missing.jpg"), OsError);
    write_file(dir / "broken.jpg", "\xFF\xD8\xFF\xE0 not really a photo");
    EXPECT_THROW(open_upright_rgb(dir / "broken.jpg"), InvalidPhotoError);
}

}  // namespace
}  // namespace zantrel
