#include "desktop/window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>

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
