// The orientation that shows a photo upright, read from the file by our own walk.
#include <gtest/gtest.h>

#include <QImageReader>

#include "base/checksum.hpp"
#include "imaging/clipboard_image.hpp"
#include "imaging/photo_orientation.hpp"
#include "imaging/thumbnail.hpp"
#include "platform/test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace testing;

// 64 x 32 as stored, left half red and right half blue; orientation 6 shows it 32 x 64 with
// red above blue.
QImage halves() {
    QImage stored(64, 32, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
    return stored;
}

QByteArray be32(std::uint32_t v) {
    return QByteArray(1, static_cast<char>(v >> 24)) + static_cast<char>(v >> 16) +
           static_cast<char>(v >> 8) + static_cast<char>(v);
}

// A big-endian EXIF body (a TIFF structure) whose IFD0 holds a software tag and then the
// orientation.
QByteArray tiff_with_orientation(int orientation) {
    QByteArray tiff("MM\0*\0\0\0\x08\0\x02", 10);
    tiff += QByteArray("\x01\x31\0\x02\0\0\0\x04", 8) + "app";
    tiff += '\0';
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) + static_cast<char>(orientation) +
            QByteArray(2, '\0');
    return tiff + QByteArray(4, '\0');
}

QByteArray app1(const QByteArray& body) {
    const int length = static_cast<int>(body.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + body;
}

// The JPEG of `image` with an XMP APP1 before the APP1 that holds the EXIF orientation.
QByteArray jpeg_with_xmp_first(const QImage& image, int orientation) {
    QByteArray jpeg = encode(image, "jpg");
    const QByteArray xmp = app1(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                                "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>");
    jpeg.insert(2, xmp + app1(QByteArray("Exif\0\0", 6) + tiff_with_orientation(orientation)));
    return jpeg;
}

// The PNG of `image` with an eXIf chunk after its header.
QByteArray png_with_exif(const QImage& image, int orientation) {
    QByteArray png = encode(image, "png");
    const QByteArray body = tiff_with_orientation(orientation);
    const QByteArray type_and_body = "eXIf" + body;
    const std::uint32_t crc = png_crc32(std::string_view(
        type_and_body.constData(), static_cast<std::size_t>(type_and_body.size())));
    png.insert(33, be32(static_cast<std::uint32_t>(body.size())) + type_and_body + be32(crc));
    return png;
}

TEST(PhotoOrientation, FoundInAnyExifApp1AndInPngsExifChunk) {
    TempDir dir;
    const struct {
        const char* name;
        QByteArray data;
    } photos[] = {
        {"xmp-first.jpg", jpeg_with_xmp_first(halves(), 6)},
        {"exif.png", png_with_exif(halves(), 6)},
    };
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.name);
        write_file(dir / photo.name, photo.data.toStdString());
        const QImage upright = open_upright_rgb(dir / photo.name);
        ASSERT_EQ(upright.size(), QSize(32, 64));
        EXPECT_TRUE(near(upright.pixel(16, 8), Qt::red));
        EXPECT_TRUE(near(upright.pixel(16, 56), Qt::blue));
        // The thumbnail's square (the middle 32 x 32, red on its left as stored) turns too.
        const QImage thumb = make_thumbnail(dir / photo.name, 72);
        ASSERT_EQ(thumb.size(), QSize(32, 32));
        EXPECT_TRUE(near(thumb.pixel(16, 4), Qt::red));
        EXPECT_TRUE(near(thumb.pixel(16, 28), Qt::blue));
    }
}

// Where Qt reads the orientation right (EXIF in the first APP1), ours turns the same way,
// for each of the eight values; PNG's eXIf turns as the JPEG does.
TEST(PhotoOrientation, EveryValueTurnsAsQtTurnsIt) {
    QImage picture(7, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) picture.setPixel(x, y, qRgb(x * 36, y * 120, 0));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = jpeg_with_orientation(picture, orientation);
        const std::string_view bytes(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
        EXPECT_EQ(exif_orientation(bytes), orientation);
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer);
        reader.read();
        EXPECT_EQ(exif_turn(orientation), reader.transformation());
        const QByteArray png = png_with_exif(picture, orientation);
        EXPECT_EQ(exif_orientation(
                      std::string_view(png.constData(), static_cast<std::size_t>(png.size()))),
                  orientation);
    }
}

// Damaged or absent metadata means no turn, never a read past the data.
TEST(PhotoOrientation, MalformedMetadataGivesNoTurn) {
    QByteArray jpeg = jpeg_with_xmp_first(halves(), 6);
    const QByteArray cases[] = {
        encode(halves(), "jpg"),
        encode(halves(), "png"),
        jpeg.left(40),  // cut inside the XMP segment
        app1(QByteArray("Exif\0\0MM\0*\xFF\xFF\xFF\xF0", 14)).prepend("\xFF\xD8"),
        png_with_exif(halves(), 9),  // out of range
        QByteArray("RIFF"),
    };
    for (const QByteArray& data : cases)
        EXPECT_EQ(exif_orientation(
                      std::string_view(data.constData(), static_cast<std::size_t>(data.size()))),
                  0);
}

}  // namespace
}  // namespace zantrel
