#include "desktop/platform/clipboard_image.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "base/failures.hpp"
#include "desktop/platform/png_stored.hpp"

namespace zantrel {

namespace {

std::string encode(const QImage& image, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw OsError("can't encode the image: " + writer.errorString().toStdString());
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

}  // namespace

namespace {

// The photo decoded as 8-bit RGB; turned upright by Qt when `turn` is null, otherwise as
// stored, with the turn its orientation asks for given back in `turn`.
QImage read_rgb(const std::filesystem::path& path, QImageIOHandler::Transformations* turn) {
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly)) throw OsError(file.errorString().toStdString());
    QImageReader reader(&file);
    reader.setAutoTransform(turn == nullptr);
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::DeviceError)
            throw OsError(file.errorString().toStdString());
        throw InvalidPhotoError(reader.errorString().toStdString());
    }
    if (turn != nullptr) *turn = reader.transformation();
    // 8-bit RGB in Qt's 32-bit layout with the alpha byte unused: the form the JPEG decoder
    // already gives (no copy then), and one that both writers store as plain 24-bit RGB.
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QImage open_upright_rgb(const std::filesystem::path& path) {
    return read_rgb(path, nullptr);
}

std::string clipboard_png_file(const std::filesystem::path& path) {
    QImageIOHandler::Transformations turn;
    const QImage image = read_rgb(path, &turn);
    return png_stored_rgb(image, turn);
}

// The clipboard copy is read once, right away, by a program on the same machine, so it isn't
// compressed: for a 12-megapixel photo even zlib's fastest level with libpng's row filters
// took several times as long as decoding the JPEG, while stored blocks cost one pass over the
// pixels here and no inflating in the receiving program, for some 2.3 times the bytes.
std::string clipboard_png(const QImage& image) {
    return png_stored_rgb(image);
}

std::string clipboard_dib(const QImage& image) {
    constexpr std::size_t FILE_HEADER = 14;
    std::string bmp = encode(image, "bmp", -1);
    if (bmp.size() <= FILE_HEADER) throw OsError("can't encode the image as a bitmap");
    return bmp.substr(FILE_HEADER);
}

}  // namespace zantrel
