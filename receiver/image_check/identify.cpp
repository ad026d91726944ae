#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>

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

bool is_walked(std::string_view format) {
    for (const std::string_view walked : {"JPEG", "PNG", "GIF", "WEBP", "TIFF"})
        if (format == walked) return true;
    return false;
}

}  // namespace

std::optional<ImageHeader> identify_image(std::string_view data) {
    // Qt's readers allocate what a header declares (text chunks, an animation's canvas,
    // IFD arrays) before anything else looks at it: our own walker bounds the data first.
    const std::string_view walked = walked_format(data);
    if (!walked.empty() && !bound_image(walked, data)) return std::nullopt;
    // Wraps the upload without copying it; the reader only ever reads. Qt's allocation limit
    // stays as it is: nothing here needs more than its default.
    const QByteArray bytes =
        QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    if (!reader.canRead()) return std::nullopt;
    const QByteArray qt_format = reader.format();
    if (qt_format.isEmpty()) return std::nullopt;
    ImageHeader header{format_name(qt_format), 0, 0};
    // A reader other than the one our walker stood for would see data nobody bounded.
    if (header.format != walked && (!walked.empty() || is_walked(header.format)))
        return std::nullopt;
    // Formats we neither walk nor accept are refused by name; their readers never parse more.
    if (walked.empty() && header.format != "HEIF") return header;
    if (const auto canvas = webp_animation_canvas(data)) {
        // Qt's reader would allocate the whole canvas just to say how large it is.
        header.width = canvas->first;
        header.height = canvas->second;
        return header;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    header.width = size.width();
    header.height = size.height();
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
