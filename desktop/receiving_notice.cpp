/*
 * Lays a frame over two sibling widgets and swaps visibility with them. The frame itself is in no
 * layout, so an event filter on both widgets makes it follow their moves and resizes. The flag set
 * by cover() and cleared by uncover() tells that same filter whether a widget being shown must be
 * hidden again.
 */
#include "desktop/receiving_notice.hpp"

#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/ui_guard.hpp"
#include "desktop/window.hpp"

namespace zantrel {

namespace {

// The notice's own width for its text, inside the window's rows.
inline constexpr int NOTICE_WRAP = 360;

}  // namespace

ReceivingNotice::ReceivingNotice(QWidget* qr, QWidget* link, CatalogueText text,
                                 std::function<void()> retry)
    : QFrame(qr->parentWidget()),
      qr_(qr),
      link_(link),
      text_(std::move(text)),
      message_(new WrappingLabel(NOTICE_WRAP)),
      retry_(new QPushButton) {
    setObjectName("not_receiving");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    message_->setAlignment(Qt::AlignHCenter);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(message_, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    QObject::connect(retry_, &QPushButton::clicked, this, guarded(std::move(retry)));
    keep_room_when_hidden(qr);
    keep_room_when_hidden(link);
    qr->installEventFilter(this);
    link->installEventFilter(this);
    hide();
}

void ReceivingNotice::cover(std::uint16_t port) {
    port_ = port;
    covering_ = true;
    // Needs port_ set above, since the message is built from it.
    relabel();
    if (qr_) qr_->hide();
    if (link_) link_->hide();
    follow();
    show();
    raise();
}

void ReceivingNotice::uncover() {
    // Cleared before the widgets are shown; otherwise the filter would answer their Show events by
    // queuing another hide.
    covering_ = false;
    hide();
    if (qr_) qr_->show();
    if (link_) link_->show();
}

void ReceivingNotice::relabel() {
    message_->setText(
        text_("not_receiving").replace(QStringLiteral("{port}"), QString::number(port_)));
    retry_->setText(text_("retry_server"));
}

bool ReceivingNotice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) follow();
    // Whatever else shows the QR code again (a redraw for a new address) while no server
    // listens, it stays hidden under the notice.
    if (covering_ && event->type() == QEvent::Show && watched->isWidgetType()) {
        // Queued, so the hide runs from the event loop and not inside the show still being carried
        // out.
        QMetaObject::invokeMethod(static_cast<QWidget*>(watched), &QWidget::hide,
                                  Qt::QueuedConnection);
    }
    return QFrame::eventFilter(watched, event);
}

void ReceivingNotice::follow() {
    if (!qr_ || !link_) return;
    // Siblings share the parent's coordinates, so the rectangles can be joined directly: 200x200
    // at (0,0) and 200x20 at (0,210) give 200x230, gap included.
    setGeometry(qr_->geometry().united(link_->geometry()));
}

}  // namespace zantrel
