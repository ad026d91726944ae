#include "imaging/thumbnail.hpp"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "imaging/jpeg_dc_read.hpp"
#include "imaging/photo_allocation.hpp"
#include "imaging/photo_colour.hpp"
#include "imaging/photo_orientation.hpp"
#include "imaging/png_scaled_read.hpp"

namespace zantrel {

namespace {

// Bytes a decode to `format` takes per pixel. Readers that don't say, or say a palette, still
// give 32-bit pixels.
qint64 decoded_bytes_per_pixel(QImage::Format format) {
    if (format == QImage::Format_Invalid) return 4;
    return std::max(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

}  // namespace

QImage make_thumbnail(const std::filesystem::path& path, int side) {
    QFile file(QString::fromStdU16String(path.u16string()));
    if (side <= 0 || !file.open(QIODevice::ReadOnly)) return {};
    // Read once, for our own look at the orientation and for the decoder (at most 25 MiB).
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    file.close();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    allow_photo_allocations();
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // Sizes and rectangles here are before the turn. The centred square of the shorter side
    // is the same square after any turn, so it is cut first and nothing else is ever made.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return {};
    const int shortest = std::min(stored.width(), stored.height());
    const QRect square((stored.width() - shortest) / 2, (stored.height() - shortest) / 2, shortest,
                       shortest);
    // An animation's first frame may cover only part of its canvas: the rest is cleared
    // before the square is cut, so the canvas is read whole.
    const bool animated = reader.supportsAnimation();
    const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
    // Decoded at about the thumbnail's size, then cut to its square.
    const double scale = static_cast<double>(side) / shortest;
    const QSize scaled(std::max(side, static_cast<int>(std::ceil(stored.width() * scale))),
                       std::max(side, static_cast<int>(std::ceil(stored.height() * scale))));
    const QRect scaled_square((scaled.width() - side) / 2, (scaled.height() - side) / 2, side,
                              side);
    QImage image;
    if (shortest >= 8 * side) image = read_jpeg_dc(bytes);
    if (!image.isNull()) {
        // A progressive JPEG at an eighth of its size, from its first scans.
        const QRect eighth(square.x() / 8, square.y() / 8, std::max(1, shortest / 8),
                           std::max(1, shortest / 8));
        image = image.copy(eighth);
    } else if (shortest > side && is_sixteen_bit_png(bytes)) {
        image = read_png_scaled(bytes, scaled).copy(scaled_square);
        if (image.isNull()) return {};
    } else if (!animated && shortest > side && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(scaled_square);
    } else {
        // The reader decodes the whole photo and keeps the square: only where that fits the
        // memory a thumbnail may take.
        const qint64 bytes_needed = qint64{stored.width()} * stored.height() *
                                    decoded_bytes_per_pixel(reader.imageFormat());
        if (bytes_needed > THUMBNAIL_DECODE_LIMIT) return {};
        if (!animated) reader.setClipRect(square);
    }
    if (image.isNull()) image = reader.read();
    if (image.isNull()) return {};
    if (animated) {
        clear_outside(image, reader.currentImageRect());
        image = image.copy(square);
    }
    // Only ever smaller: a square narrower than `side` is shown as it is.
    if (image.width() > side || image.height() > side) {
        const QColorSpace space = image.colorSpace();
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setColorSpace(space);
    }
    convert_to_srgb(image);
    image = turned(image, photo_turn(bytes, reader.transformation()));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage thumbnail_placeholder(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xe4, 0xe6, 0xea));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x9a, 0xa0, 0xa8));
    // A sun over two hills: a picture that couldn't be shown.
    const double u = side / 8.0;
    painter.drawEllipse(QPointF(5.4 * u, 2.8 * u), 0.8 * u, 0.8 * u);
    QPainterPath hills;
    hills.moveTo(1.2 * u, 6.2 * u);
    hills.lineTo(3.2 * u, 3.6 * u);
    hills.lineTo(4.6 * u, 5.2 * u);
    hills.lineTo(5.4 * u, 4.4 * u);
    hills.lineTo(6.8 * u, 6.2 * u);
    hills.closeSubpath();
    painter.drawPath(hills);
    return image;
}

}  // namespace zantrel
