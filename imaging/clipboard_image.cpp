#include "imaging/clipboard_image.hpp"

#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <string_view>

#include "base/failures.hpp"
#include "imaging/photo_allocation.hpp"
#include "imaging/photo_colour.hpp"
#include "imaging/photo_orientation.hpp"
#include "imaging/upright_rows.hpp"

namespace zantrel {

namespace {

// The photo decoded as 8-bit sRGB on white, with the turn that shows it upright.
StoredPhoto read_rgb(const std::filesystem::path& path) {
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly)) throw OsError(file.errorString().toStdString());
    // Stored photos are at most 25 MiB: read once, for our own look at the orientation and
    // for the decoder.
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) throw OsError(file.errorString().toStdString());
    file.close();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    allow_photo_allocations();
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    StoredPhoto photo{reader.read()};
    if (photo.image.isNull()) throw InvalidPhotoError(reader.errorString().toStdString());
    clear_outside(photo.image, reader.currentImageRect());
    photo.turn =
        photo_turn(std::string_view(data.constData(), static_cast<std::size_t>(data.size())),
                   reader.transformation());
    convert_to_srgb(photo.image);
    // 8-bit RGB: Qt's 32-bit layout with the alpha byte unused, which the JPEG decoder
    // already gives, or the packed 24-bit rows of the HEIF decoder; other 32-bit forms are
    // converted in place, without a second image.
    flatten_onto_white(photo.image);
    return photo;
}

void put_le(std::uint8_t* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t DIB_HEADER = 40;

std::size_t dib_stride(int width) {
    return (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
}

}  // namespace

StoredPhoto read_stored_photo(const std::filesystem::path& path) {
    return read_rgb(path);
}

QImage open_upright_rgb(const std::filesystem::path& path) {
    const StoredPhoto photo = read_rgb(path);
    const UprightRows rows(photo.image, photo.turn);
    QImage upright(rows.width(), rows.height(), QImage::Format_RGB888);
    for (int y = 0; y < rows.height(); y += UprightRows::BAND)
        rows.fill(y, std::min(UprightRows::BAND, rows.height() - y), upright.scanLine(y),
                  upright.bytesPerLine());
    upright.setDotsPerMeterX(photo.image.dotsPerMeterX());
    upright.setDotsPerMeterY(photo.image.dotsPerMeterY());
    upright.convertTo(QImage::Format_RGB32);
    return upright;
}

std::size_t dib_size(const StoredPhoto& photo) {
    const UprightRows rows(photo.image, photo.turn);
    return DIB_HEADER + dib_stride(rows.width()) * static_cast<std::size_t>(rows.height());
}

void write_dib(const StoredPhoto& photo, std::uint8_t* out) {
    const UprightRows rows(photo.image, photo.turn);
    const std::size_t stride = dib_stride(rows.width());
    const std::size_t pixels = stride * static_cast<std::size_t>(rows.height());
    // BITMAPINFOHEADER: size, width, height (positive: bottom row first), one plane, 24 bits,
    // no compression, the pixel bytes, the photo's resolution, no colour table.
    std::memset(out, 0, DIB_HEADER);
    put_le(out, DIB_HEADER, 4);
    put_le(out + 4, static_cast<std::uint32_t>(rows.width()), 4);
    put_le(out + 8, static_cast<std::uint32_t>(rows.height()), 4);
    put_le(out + 12, 1, 2);
    put_le(out + 14, 24, 2);
    put_le(out + 20, static_cast<std::uint32_t>(pixels), 4);
    put_le(out + 24, static_cast<std::uint32_t>(photo.image.dotsPerMeterX()), 4);
    put_le(out + 28, static_cast<std::uint32_t>(photo.image.dotsPerMeterY()), 4);
    std::uint8_t* bottom_row = out + DIB_HEADER + pixels - stride;
    const auto back = -static_cast<std::ptrdiff_t>(stride);
    for (int y = 0; y < rows.height(); y += UprightRows::BAND) {
        const int n = std::min(UprightRows::BAND, rows.height() - y);
        std::uint8_t* first = bottom_row - static_cast<std::ptrdiff_t>(y) * stride;
        rows.fill(y, n, first, back, true);
        // Padding at each row's end stays zero.
        for (int r = 0; r < n; ++r)
            std::memset(first + r * back + 3 * static_cast<std::size_t>(rows.width()), 0,
                        stride - 3 * static_cast<std::size_t>(rows.width()));
    }
}

std::string clipboard_dib(const QImage& image) {
    StoredPhoto photo{image.convertToFormat(QImage::Format_RGB32)};
    std::string dib(dib_size(photo), '\0');
    write_dib(photo, reinterpret_cast<std::uint8_t*>(dib.data()));
    return dib;
}

}  // namespace zantrel
