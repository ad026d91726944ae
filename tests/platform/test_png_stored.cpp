// The clipboard's PNG: stored zlib blocks, no filters; any reader must give back the pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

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

}  // namespace
}  // namespace zantrel
