/*
 * Draws the logo at four times the wanted size without smoothing, shrinks it with a Lanczos filter
 * and packs the results into an icon file. icon_canvas() paints the gradient through a mask and
 * then the iris over it; app_icon() reduces that. The icon file's smaller sizes come from the
 * single 256-pixel drawing, and each image is encoded as PNG before its directory entry is
 * finished, since the entry needs the PNG's length.
 */
#include "imaging/app_icon.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPolygonF>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "base/failures.hpp"
#include "imaging/lanczos.hpp"

namespace zantrel {

namespace {

struct Rgb {
    int r, g, b;
};
constexpr Rgb TOP{52, 138, 100};
constexpr Rgb BOTTOM{20, 78, 58};

// None may exceed 256, the largest size the one-byte field of an entry can express.
constexpr std::array<int, 6> ICO_SIZES{16, 24, 32, 48, 64, 256};

// Row y of the vertical gradient, each channel truncated toward zero.
QRgb gradient_row(int y, int box) {
    // Dividing by box - 1 puts BOTTOM exactly on the last row, and the test avoids dividing by
    // zero for a single row. A quarter of the way down, blue is 100 - 42 * 0.25 = 89.5, cut to 89.
    const double ratio = box > 1 ? static_cast<double>(y) / (box - 1) : 0.0;
    const auto mix = [ratio](int top, int bottom) {
        return static_cast<int>(top + (bottom - top) * ratio);
    };
    return qRgba(mix(TOP.r, BOTTOM.r), mix(TOP.g, BOTTOM.g), mix(TOP.b, BOTTOM.b), 255);
}

// The six blades of the iris: 9 rim points over one sector, then two inner points.
void draw_iris(QPainter& painter, int box) {
    const double c = box / 2.0;
    const double sector = 2 * std::numbers::pi / 6;
    const auto at = [c](double radius, double angle) {
        return QPointF(c + radius * std::cos(angle), c + radius * std::sin(angle));
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 255));
    for (int k = 0; k < 6; ++k) {
        const double a = k * sector;
        QPolygonF blade;
        for (int j = 0; j <= 8; ++j) blade << at(0.34 * box, a + sector * j / 8);
        // 1.62 and 0.62 lie one whole sector apart, so this blade's first inner point is also the
        // next blade's last, and neighbours share an edge. The hexagon between the inner points
        // stays open and shows the gradient.
        blade << at(0.145 * box, a + 1.62 * sector) << at(0.145 * box, a + 0.62 * sector);
        painter.drawPolygon(blade);
    }
}

// Appends the lowest `bytes` bytes of the value, lowest first: 256 in two bytes becomes 00 01.
void put_le(std::string& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string icon_png_bytes(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw OsError("could not encode the icon as PNG");
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

std::vector<QImage> icon_file_images() {
    const QImage drawing = app_icon(256);
    std::vector<QImage> images;
    for (int size : ICO_SIZES)
        images.push_back(size == drawing.width() ? drawing : lanczos_resize(drawing, size, size));
    return images;
}

std::string icon_file_bytes(const std::vector<QImage>& images) {
    std::string head, body;
    put_le(head, 0, 2);  // reserved
    put_le(head, 1, 2);  // type: icon
    put_le(head, images.size(), 2);
    // The images follow the header and all entries: with six of them the first starts at 6 + 16 *
    // 6 = 102.
    std::size_t offset = 6 + 16 * images.size();
    for (const QImage& image : images) {
        // The width serves for both dimensions, so the images must be square.
        const int size = image.width();
        const std::string png = icon_png_bytes(image);
        head += static_cast<char>(size >= 256 ? 0 : size);  // 0 stands for 256
        head += static_cast<char>(size >= 256 ? 0 : size);
        put_le(head, 0, 2);   // no palette, reserved
        put_le(head, 1, 2);   // colour planes
        put_le(head, 32, 2);  // bits per pixel
        put_le(head, static_cast<unsigned>(png.size()), 4);
        put_le(head, static_cast<unsigned>(offset), 4);
        offset += static_cast<std::size_t>(png.size());
        body += png;
    }
    return head + body;
}

QImage icon_canvas(int size) {
    if (size <= 0) return QImage();
    const int box = 4 * size;

    // The rounded square's shape, drawn without smoothing: the final reduction smooths it.
    QImage mask(box, box, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends the painter before the mask's pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 255));
        const int radius = static_cast<int>(box * 0.22);
        painter.drawRoundedRect(QRectF(0, 0, box, box), radius, radius);
    }

    // The gradient, row by row, wherever the mask is set; the cut corners stay transparent.
    QImage canvas(box, box, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    for (int y = 0; y < box; ++y) {
        // Full alpha makes the premultiplied value equal the plain colour, so it can be stored
        // directly.
        const QRgb colour = gradient_row(y, box);
        const uchar* m = mask.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < box; ++x)
            if (m[x] == 255) row[x] = colour;
    }

    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, false);
        draw_iris(painter, box);
    }
    return canvas;
}

QImage app_icon(int size) {
    if (size <= 0) return QImage();
    return lanczos_resize(icon_canvas(size), size, size);
}

std::string icon_file_bytes() {
    return icon_file_bytes(icon_file_images());
}

}  // namespace zantrel
