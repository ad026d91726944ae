#include "desktop/thumbnail.hpp"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace zantrel {

QImage make_thumbnail(const std::filesystem::path& path, int side) {
    QFile file(QString::fromStdU16String(path.u16string()));
    if (side <= 0 || !file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // The stored size is before the turn, but the shorter side stays the shorter side, so
    // the scale that makes it `side` holds either way.
    const QSize stored = reader.size();
    if (stored.isValid() && std::min(stored.width(), stored.height()) > side) {
        const double scale = static_cast<double>(side) / std::min(stored.width(), stored.height());
        reader.setScaledSize(
            QSize(std::max(side, static_cast<int>(std::ceil(stored.width() * scale))),
                  std::max(side, static_cast<int>(std::ceil(stored.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() != image.height() || image.width() != side) {
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace zantrel
