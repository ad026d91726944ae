#pragma once

// Photos with the traits a paste must handle, shared by the paste tests of every platform.

#include <cstdlib>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace zantrel::testing {

inline QByteArray encode(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return data;
}

// A 64 x 32 JPEG stored sideways, left half red and right half blue, whose EXIF orientation
// (6) says: turn it 90 degrees clockwise to show it. Upright it is 32 x 64, red above blue.
inline QByteArray sideways_jpeg() {
    QImage stored(64, 32, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg = encode(stored, "jpg");
    // APP1 with a little-endian TIFF header and one IFD entry: Orientation (0x0112), SHORT, 6.
    const QByteArray tiff = QByteArray("II*\0\x08\0\0\0", 8) +
                            QByteArray("\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 18);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = static_cast<int>(body.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    jpeg.insert(2, app1 + body);
    return jpeg;
}

// `image` as a JPEG with an EXIF orientation (1 to 8) in an APP1 segment.
inline QByteArray jpeg_with_orientation(const QImage& image, int orientation) {
    QByteArray jpeg = encode(image, "jpg");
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

// A 16 x 16 PNG with transparency: opaque green on the left, half-transparent red on the
// right, fully transparent blue in the top-left corner.
inline QByteArray transparent_png() {
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, x < 8 ? qRgba(0, 255, 0, 255) : qRgba(255, 0, 0, 128));
    image.setPixel(0, 0, qRgba(0, 0, 255, 0));
    return encode(image, "png");
}

// Close to the expected colour despite JPEG's losses.
inline bool near(QRgb pixel, QColor expected) {
    return std::abs(qRed(pixel) - expected.red()) < 40 &&
           std::abs(qGreen(pixel) - expected.green()) < 40 &&
           std::abs(qBlue(pixel) - expected.blue()) < 40;
}

}  // namespace zantrel::testing
