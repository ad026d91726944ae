#include "desktop/thumbnail_label.hpp"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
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
    setFocusPolicy(Qt::StrongFocus);
    click_wait_ = new QTimer(this);
    click_wait_->setSingleShot(true);
    // The photo clicked is copied, even if a new arrival has moved it along the row since.
    QObject::connect(click_wait_, &QTimer::timeout, this, [this] {
        if (on_click_) on_click_(clicked_);
    });
    set_marked(false);
}

void ThumbnailLabel::set_photo(std::filesystem::path path, const QImage& picture) {
    path_ = std::move(path);
    describe();
    if (picture.isNull()) {
        clear();
        return;
    }
    QPixmap shown = QPixmap::fromImage(picture);
    shown.setDevicePixelRatio(picture.devicePixelRatio());
    setPixmap(shown);
}

void ThumbnailLabel::set_marked(bool marked) {
    marked_ = marked;
    QPalette colours = palette();
    colours.setColor(QPalette::Window,
                     marked ? colours.color(QPalette::Highlight) : colours.color(QPalette::Mid));
    setPalette(colours);
    describe();
    update();
}

void ThumbnailLabel::set_texts(const ThumbnailTexts& texts) {
    texts_ = texts;
    describe();
    update();
}

void ThumbnailLabel::describe() {
    const QString name = path_to_qstring(path_.filename());
    setAccessibleName(marked_ && !texts_.copied.isEmpty() ? name + ", " + texts_.copied : name);
    setAccessibleDescription(texts_.hint);
    setToolTip(texts_.hint.isEmpty() ? name : name + '\n' + texts_.hint);
}

void ThumbnailLabel::copy() {
    click_wait_->stop();
    if (on_click_) on_click_(path_);
}

void ThumbnailLabel::open() {
    click_wait_->stop();
    if (on_double_click_) on_double_click_(path_);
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
    // The copy waits: a second click within the interval makes this a double-click, which
    // only opens.
    if (!click) return;
    clicked_ = path_;
    click_wait_->start(QApplication::doubleClickInterval());
}

void ThumbnailLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press of the second click: no click of its own follows, only the opening.
    pressed_ = false;
    if (event->button() == Qt::LeftButton) open();
}

void ThumbnailLabel::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::ControlModifier) {
        open();
    } else if ((enter || event->key() == Qt::Key_Space) && event->modifiers() == Qt::NoModifier) {
        copy();
    } else {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ThumbnailLabel::focusInEvent(QFocusEvent* event) {
    update();
    QLabel::focusInEvent(event);
}

void ThumbnailLabel::focusOutEvent(QFocusEvent* event) {
    update();
    QLabel::focusOutEvent(event);
}

void ThumbnailLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    if (marked_ && !texts_.copied.isEmpty()) {
        // The word on a band across the foot of the picture, in the marked frame's colours.
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        small.setBold(true);
        const int band = QFontMetrics(small).height() + 2;
        const QRect foot(FRAME, height() - FRAME - band, width() - 2 * FRAME, band);
        painter.fillRect(foot, palette().color(QPalette::Highlight));
        painter.setFont(small);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(foot, Qt::AlignCenter, texts_.copied);
    }
    if (hasFocus()) {
        // The keyboard's place: a frame in the text colour, clear against the window.
        painter.setPen(QPen(palette().color(QPalette::WindowText), FRAME));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(FRAME / 2, FRAME / 2, -FRAME / 2 - 1, -FRAME / 2 - 1));
    }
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
