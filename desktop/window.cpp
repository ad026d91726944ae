#include "desktop/window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace zantrel {

MainWindow::MainWindow() {
    // The application's quit request reaches the application object before the toolkit
    // sends a close to every window.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        quitting_ = true;
        // A quit that something else refused leaves the close button as it was.
        QTimer::singleShot(0, this, [this] { quitting_ = false; });
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (quitting_ && on_quit) {
        event->accept();
        on_quit();
        return;
    }
    // The close button never closes the window by itself: the controller's close handler
    // hides it or ends the application.
    event->ignore();
    if (on_close) on_close();
}

WrappingLabel::WrappingLabel(int wrap_width) : wrap_width_(wrap_width) {
    setWordWrap(true);
    setFixedWidth(wrap_width);
}

int WrappingLabel::heightForWidth(int width) const {
    return QLabel::heightForWidth(std::min(width, wrap_width_));
}

qreal BreakingLabel::lay_out(QTextLayout& layout, int width) const {
    layout.setText(text());
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int BreakingLabel::heightForWidth(int width) const {
    QTextLayout layout;
    const QMargins margins = contentsMargins();
    const int inner = std::min(width, wrap_width()) - margins.left() - margins.right();
    return static_cast<int>(std::ceil(lay_out(layout, inner))) + margins.top() + margins.bottom();
}

QSize BreakingLabel::sizeHint() const {
    return {wrap_width(), heightForWidth(wrap_width())};
}

QSize BreakingLabel::minimumSizeHint() const {
    return sizeHint();
}

void BreakingLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    QTextLayout layout;
    const QRect area = contentsRect();
    lay_out(layout, area.width());
    layout.draw(&painter, area.topLeft());
}

void CenteredComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QString text = option.currentText;
    option.currentText.clear();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    painter.drawItemText(field, Qt::AlignCenter, palette(), isEnabled(), text,
                         QPalette::ButtonText);
}

}  // namespace zantrel
