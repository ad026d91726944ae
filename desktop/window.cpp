#include "desktop/window.hpp"

#include <QCloseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace zantrel {

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is never closed by the toolkit itself: it is hidden or destroyed by the
    // controller's close handler.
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
