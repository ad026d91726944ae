#include "desktop/thumbnail_label.hpp"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <utility>

#include "desktop/qt_text.hpp"

namespace zantrel {

namespace {

inline constexpr int FRAME = 2;

// The type of a stored photo by its extension, which save_photo chose from its content.
QString photo_type(const std::filesystem::path& path) {
    const QString extension = path_to_qstring(path.extension()).toLower();
    if (extension == ".jpg") return "image/jpeg";
    if (extension == ".png") return "image/png";
    if (extension == ".gif") return "image/gif";
    if (extension == ".webp") return "image/webp";
    if (extension == ".tif") return "image/tiff";
    if (extension == ".heic") return "image/heic";
    return {};
}

// The photo as a file and as its own encoded bytes. Nothing is decoded: the drop is
// answered on the UI thread, and a large photo takes seconds to decode. The bytes are read
// from disk only when the application it is dropped on asks for them.
class PhotoMimeData : public QMimeData {
public:
    explicit PhotoMimeData(std::filesystem::path path)
        : path_(std::move(path)), type_(photo_type(path_)) {
        setUrls({QUrl::fromLocalFile(path_to_qstring(path_))});
    }

    QStringList formats() const override {
        QStringList all = QMimeData::formats();
        if (!type_.isEmpty()) all << type_;
        return all;
    }
    bool hasFormat(const QString& type) const override {
        return (!type_.isEmpty() && type == type_) || QMimeData::hasFormat(type);
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override {
        if (type_.isEmpty() || type != type_) return QMimeData::retrieveData(type, wanted);
        QFile file(path_to_qstring(path_));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

private:
    std::filesystem::path path_;
    QString type_;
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
