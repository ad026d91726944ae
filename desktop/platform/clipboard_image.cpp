#include "desktop/platform/clipboard_image.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "receiver/failures.hpp"

namespace zantrel {

namespace {

// zlib level 1 (Qt maps quality 80 onto it): the clipboard copy is read once, right away, so
// speed matters more than size; level 0 makes the data several times larger for little gain.
constexpr int PNG_QUALITY = 80;

std::string encode(const QImage& image, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) throw OsError("can't encode the image: " +
                                            writer.errorString().toStdString());
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

}  // namespace

QImage open_upright_rgb(const std::filesystem::path& path) {
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly)) throw OsError(file.errorString().toStdString());
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::DeviceError)
            throw OsError(file.errorString().toStdString());
        throw InvalidPhotoError(reader.errorString().toStdString());
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

std::string clipboard_png(const QImage& image) {
    return encode(image, "png", PNG_QUALITY);
}

std::string clipboard_dib(const QImage& image) {
    constexpr std::size_t FILE_HEADER = 14;
    std::string bmp = encode(image, "bmp", -1);
    if (bmp.size() <= FILE_HEADER) throw OsError("can't encode the image as a bitmap");
    return bmp.substr(FILE_HEADER);
}

}  // namespace zantrel
