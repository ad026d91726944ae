// The clipboard's PNG: stored zlib blocks, no filters; any reader must give back the pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "desktop/platform/clipboard_image.hpp"
#include "desktop/platform/png_stored.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {
namespace {

QImage picture(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255, 128));
    return image;
}

QImage read_back(const std::string& png) {
    QByteArray bytes(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// Sizes around the 65,535-byte block limit: one row, a block ending inside a row, a block
// ending exactly with a row (3 x 7281 + 1 = 21844 bytes a row, three rows = 65532), many blocks.
TEST(PngStored, ReadersGetThePixelsBackWithoutAlpha) {
    struct Case {
        int width, height;
        QImage::Format format;
    };
    for (const Case& c : {Case{1, 1, QImage::Format_RGB32}, Case{5, 3, QImage::Format_ARGB32},
                          Case{7281, 4, QImage::Format_RGB32}, Case{21845, 1, QImage::Format_RGB32},
                          Case{300, 257, QImage::Format_RGB888}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const QImage source = picture(c.width, c.height, c.format);
        const std::string png = png_stored_rgb(source);
        EXPECT_TRUE(check_png(png)) << "chunks and CRCs";
        ASSERT_EQ(png[25], 2) << "colour type RGB";
        const QImage back = read_back(png);
        ASSERT_EQ(back.size(), source.size());
        EXPECT_FALSE(back.hasAlphaChannel());
        // The colours of Qt's own conversion to RGB without alpha.
        const QImage expected = source.convertToFormat(QImage::Format_RGB32);
        bool same = true;
        for (int y = 0; y < c.height && same; ++y)
            for (int x = 0; x < c.width && same; ++x)
                same = expected.pixel(x, y) == back.pixel(x, y);
        EXPECT_TRUE(same);
    }
}

// A JPEG of a lopsided picture with an EXIF orientation (1 to 8) in an APP1 segment.
QByteArray jpeg_with_orientation(int orientation) {
    QImage image(24, 10, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgb(255, 0, 0));  // top left
    for (int y = 6; y < 10; ++y)
        for (int x = 20; x < 24; ++x) image.setPixel(x, y, qRgb(0, 255, 0));  // bottom right
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 100);
    QByteArray exif(
        "\xFF\xE1\x00\x22"
        "Exif\0\0"
        "II*\0\x08\0\0\0"
        "\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
        36);
    exif[28] = static_cast<char>(orientation);
    jpeg.insert(2, exif);
    return jpeg;
}

// Every EXIF orientation turned while writing gives the pixels of Qt's own upright image.
TEST(PngStored, TurnsEveryOrientationAsQtDoes) {
    QTemporaryDir dir;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const QString path = dir.filePath(QString::number(orientation) + ".jpg");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg_with_orientation(orientation));
        file.close();
        const QImage upright = open_upright_rgb(path.toStdString());
        const QImage back = read_back(clipboard_png_file(path.toStdString()));
        ASSERT_EQ(back.size(), upright.size());
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), upright);
    }
    EXPECT_EQ(open_upright_rgb((dir.path() + "/6.jpg").toStdString()).size(), QSize(10, 24));
}

}  // namespace
}  // namespace zantrel
