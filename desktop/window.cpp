#include "desktop/window.hpp"

#include <QCloseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace zantrel {

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is never closed by the toolkit itself: it is hidden or destroyed by the
    // controller's close handler.
    event->ignore();
    if (on_close) on_close();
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
