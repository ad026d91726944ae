#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>

#include "imaging/photo_allocation.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

// Qt's plugin keys for the formats we accept, mapped to our names. A plugin may answer
// with any of its keys, so the aliases are listed too.
std::string format_name(const QByteArray& qt_name) {
    const QByteArray name = qt_name.toLower();
    if (name == "jpeg" || name == "jpg") return "JPEG";
    if (name == "png") return "PNG";
    if (name == "webp") return "WEBP";
    if (name == "gif") return "GIF";
    if (name == "tiff" || name == "tif") return "TIFF";
    if (name == "heif" || name == "heic") return "HEIF";
    return name.toUpper().toStdString();
}

}  // namespace

std::optional<ImageHeader> identify_image(std::string_view data) {
    // Wraps the upload without copying it; the reader only ever reads.
    const QByteArray bytes =
        QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    allow_photo_allocations();
    QImageReader reader(&buffer);
    if (!reader.canRead()) return std::nullopt;
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (format.isEmpty() || !size.isValid() || size.isEmpty()) return std::nullopt;
    ImageHeader header{format_name(format), size.width(), size.height()};
    // The pixel limit must count what decoding allocates, which for a GIF can be far more.
    if (header.format == "GIF") {
        if (const auto canvas = gif_canvas(data)) {
            header.width = std::max(header.width, canvas->first);
            header.height = std::max(header.height, canvas->second);
        }
    }
    return header;
}

}  // namespace zantrel
