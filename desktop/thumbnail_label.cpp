#include "desktop/thumbnail_label.hpp"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <utility>

#include "desktop/platform/clipboard_image.hpp"
#include "desktop/qt_text.hpp"

namespace zantrel {

namespace {

inline constexpr int FRAME = 2;
inline constexpr const char* IMAGE_FORMAT = "application/x-qt-image";

// The photo as a file and as an image. The image is decoded only when the application it
// is dropped on asks for it: most take the file, and a large photo takes a while to decode.
class PhotoMimeData : public QMimeData {
public:
    explicit PhotoMimeData(std::filesystem::path path) : path_(std::move(path)) {
        setUrls({QUrl::fromLocalFile(path_to_qstring(path_))});
    }

    QStringList formats() const override {
        QStringList all = QMimeData::formats();
        all << IMAGE_FORMAT;
        return all;
    }
    bool hasFormat(const QString& type) const override {
        return type == IMAGE_FORMAT || QMimeData::hasFormat(type);
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override {
        if (type != IMAGE_FORMAT) return QMimeData::retrieveData(type, wanted);
        if (image_.isNull()) {
            try {
                // Upright and without alpha, as the clipboard gets it.
                image_ = open_upright_rgb(path_);
            } catch (const std::exception&) {
                return {};
            }
        }
        return image_;
    }

private:
    std::filesystem::path path_;
    mutable QImage image_;
};

}  // namespace

ThumbnailLabel::ThumbnailLabel(int side, Action on_click, Action on_double_click)
    : side_(side), on_click_(std::move(on_click)), on_double_click_(std::move(on_double_click)) {
    setFixedSize(side + 2 * FRAME, side + 2 * FRAME);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    set_marked(false);
}

void ThumbnailLabel::set_photo(std::filesystem::path path, const QImage& picture) {
    path_ = std::move(path);
    if (picture.isNull()) {
        clear();
        return;
    }
    QPixmap shown = QPixmap::fromImage(picture);
    shown.setDevicePixelRatio(picture.devicePixelRatio());
    setPixmap(shown);
}

void ThumbnailLabel::set_marked(bool marked) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window,
                     marked ? colours.color(QPalette::Highlight) : colours.color(QPalette::Mid));
    setPalette(colours);
}

void ThumbnailLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    press_at_ = event->position().toPoint();
    event->accept();
}

void ThumbnailLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - press_at_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    pressed_ = false;
    start_drag();
}

void ThumbnailLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && on_click_) on_click_(path_);
}

void ThumbnailLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press of the second click: no click of its own follows, only the opening.
    pressed_ = false;
    if (event->button() == Qt::LeftButton && on_double_click_) on_double_click_(path_);
}

void ThumbnailLabel::start_drag() {
    auto* drag = new QDrag(this);
    drag->setMimeData(new PhotoMimeData(path_));
    const QPixmap shown = pixmap();
    if (!shown.isNull()) {
        drag->setPixmap(shown);
        drag->setHotSpot(QPoint(side_ / 2, side_ / 2));
    }
    drag->exec(Qt::CopyAction);
}

}  // namespace zantrel
