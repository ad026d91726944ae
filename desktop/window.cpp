#include "desktop/window.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zantrel {

MainWindow::MainWindow() {
    // The application's quit request reaches the application object before the toolkit
    // sends a close to every window.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    // The keys of every desktop application: Ctrl+W does what the close button does, Ctrl+Q
    // what the tray's Quit does (Cmd on macOS, where the toolkit maps Ctrl to it).
    auto* close_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    QObject::connect(close_key, &QShortcut::activated, this, [this] {
        if (on_close) on_close();
    });
    auto* quit_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    QObject::connect(quit_key, &QShortcut::activated, this, [this] {
        if (on_quit) on_quit();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application object, this filter sees events for other objects too, so both
    // the target and the type are checked. The event is only noted, not swallowed: the quit goes
    // on and its close events find quitting_ set.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        quitting_ = true;
        // A quit that something else refused leaves the close button as it was.
        QTimer::singleShot(0, this, [this] { quitting_ = false; });
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without an on_quit handler, a close during a quit takes the same path as the close button
    // and is refused.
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

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // A button with the keyboard focus takes Return and Enter as it takes Space. The buttons
    // leave those keys to their window, which is not a dialog with a default button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // focusWidget() may be null; qobject_cast passes null through, and the key then goes to the
    // base class.
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (enter && event->modifiers() == Qt::NoModifier && button != nullptr &&
        qobject_cast<QCheckBox*>(button) == nullptr && button->isEnabled()) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MainWindow::event(QEvent* event) {
    // The base class handles the event first, so the geometry read below is already up to date.
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Show || type == QEvent::ScreenChangeInternal) {
        const int frame = frameGeometry().height() - geometry().height();
        // Moves come in quick succession, so the callback runs only when the frame height differs
        // from the last one seen: an outer height of 630 around a content height of 600 gives 30,
        // and later moves with 30 stay quiet. A change of screen always reports, since the room
        // can differ under an equal frame.
        if (frame != frame_height_ || type == QEvent::ScreenChangeInternal) {
            frame_height_ = frame;
            if (on_room_changed) on_room_changed();
        }
    }
    return handled;
}

RowsArea::RowsArea(int right_padding) : right_padding_(right_padding) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard goes from row to row; the area scrolls to the row with the focus.
    setFocusPolicy(Qt::NoFocus);
    // The rows keep their own space around them.
    setMinimumSize(0, 0);
}

int RowsArea::heightForWidth(int width) const {
    if (widget() == nullptr || widget()->layout() == nullptr) return 0;
    const int scroll_bar = scrolled() ? verticalScrollBar()->sizeHint().width() : 0;
    return widget()->layout()->totalHeightForWidth(width - scroll_bar);
}

QSize RowsArea::sizeHint() const {
    const int width = widget() ? widget()->sizeHint().width() : 0;
    return {width, heightForWidth(width)};
}

QSize RowsArea::minimumSizeHint() const {
    // Lets the layout make the area shorter than its rows; the rows' full height is only the
    // preferred size.
    return {0, 0};
}

bool RowsArea::scrolled() const {
    return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void RowsArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    update_scrolled();
}

bool RowsArea::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    // The rows asked for another height: a line in them came, went or was rewrapped.
    if (event->type() == QEvent::LayoutRequest) update_scrolled();
    return handled;
}

bool RowsArea::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The area resizes its rows to the height they now ask for.
    if (watched == widget() && event->type() == QEvent::Resize) update_scrolled();
    return handled;
}

void RowsArea::update_scrolled() {
    if (widget() == nullptr || widget()->layout() == nullptr) return;
    // The bar takes its width out of the right-hand padding: the rows keep theirs.
    const bool needed = heightForWidth(width()) > height();
    if (needed == scrolled()) return;
    const int bar = verticalScrollBar()->sizeHint().width();
    setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QMargins margins = widget()->layout()->contentsMargins();
    margins.setRight(needed ? std::max(0, right_padding_ - bar) : right_padding_);
    widget()->layout()->setContentsMargins(margins);
}

void keep_room_when_hidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

WrappingLabel::WrappingLabel(int wrap_width) : wrap_width_(wrap_width) {
    setWordWrap(true);
    setFixedWidth(wrap_width);
}

int WrappingLabel::heightForWidth(int width) const {
    // An offer wider than the wrap width doesn't flatten the text: with a wrap width of 405, an
    // offer of 600 is measured at 405 and one of 300 at 300.
    return QLabel::heightForWidth(std::min(width, wrap_width_));
}

BreakingLabel::BreakingLabel(int wrap_width) : WrappingLabel(wrap_width) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
}

// Fills lines greedily. For "link?a=bcd" the candidates are 4 (before "?") and 7 (after "="). If
// "link?a=" fits but the whole doesn't, the lines are "link?a=" and "bcd"; if only "link" fits,
// the next line begins with "?". The search starts one past the line's start, so that "?" can't
// give an empty line.
QString BreakingLabel::broken_text(int width) const {
    const QString whole = text();
    const QFontMetricsF metrics(font());
    QString out;
    int start = 0;
    while (start < whole.size()) {
        if (metrics.horizontalAdvance(whole.mid(start)) <= width) {
            out += whole.mid(start);
            break;
        }
        // The last place on this line where a break is allowed: before "?", after "=" or a
        // space.
        int end = -1;
        for (int at = start + 1; at < whole.size(); ++at) {
            const bool allowed = whole[at] == '?' || whole[at - 1] == '=' || whole[at - 1] == ' ';
            if (!allowed) continue;
            // Trimmed, so that a space hanging at the line's end doesn't push a word to the next
            // line. Later candidates are longer, so the search stops at the first that is too wide
            // and keeps the one before.
            if (metrics.horizontalAdvance(whole.mid(start, at - start).trimmed()) > width) break;
            end = at;
        }
        // A piece longer than a line breaks where the line is full.
        if (end < 0) {
            // Takes at least one character even if it is wider than the line; otherwise start
            // would not advance and the outer loop would never end.
            end = start + 1;
            while (end < whole.size() &&
                   metrics.horizontalAdvance(whole.mid(start, end + 1 - start)) <= width)
                ++end;
        }
        out += whole.mid(start, end - start);
        out += QChar::LineSeparator;
        start = end;
    }
    return out;
}

qreal BreakingLabel::lay_out(QTextLayout& layout, int width) const {
    layout.setText(broken_text(width));
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    // The separators already make the intended breaks. Wrapping anywhere is the fallback for a
    // line that still comes out too wide, and it gives no preference to word boundaries such as
    // hyphens.
    option.setWrapMode(QTextOption::WrapAnywhere);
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
    // The margins come off before the text is laid out and go back on afterwards. Rounding up
    // keeps a fractional last pixel row from being cut off: 33.4 with margins of 2 above and below
    // gives 38.
    const int inner = std::min(width, wrap_width()) - margins.left() - margins.right();
    return static_cast<int>(std::ceil(lay_out(layout, inner))) + margins.top() + margins.bottom();
}

QSize BreakingLabel::sizeHint() const {
    return {wrap_width(), heightForWidth(wrap_width())};
}

QSize BreakingLabel::minimumSizeHint() const {
    return sizeHint();
}

// Positions in the drawn text count the line separators; positions in the text do not.
namespace {

// With "abcd" drawn as "ab", separator, "cd", drawn position 3 has one separator before it and
// maps to text position 2.
int text_position(const QString& drawn, int drawn_position) {
    return drawn_position -
           static_cast<int>(drawn.left(drawn_position).count(QChar(QChar::LineSeparator)));
}

// The inverse: text position 2 in that example gives 3, the start of the second line and not the
// separator. A position at or past the end of the text gives the length of the drawn string.
int drawn_position(const QString& drawn, int text_position) {
    int seen = 0;
    for (int at = 0; at < drawn.size(); ++at) {
        if (drawn[at] == QChar::LineSeparator) continue;
        if (seen == text_position) return at;
        ++seen;
    }
    return static_cast<int>(drawn.size());
}

}  // namespace

void BreakingLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    QTextLayout layout;
    const QRect area = contentsRect();
    lay_out(layout, area.width());
    QList<QTextLayout::FormatRange> selections;
    const int length = static_cast<int>(text().size());
    // Setting a new text doesn't reset the selection here, so one that reaches past the end of a
    // shorter text is not painted.
    if (anchor_ != cursor_ && std::max(anchor_, cursor_) <= length) {
        const QString drawn = layout.text();
        const int from = drawn_position(drawn, std::min(anchor_, cursor_));
        const int to = drawn_position(drawn, std::max(anchor_, cursor_));
        QTextLayout::FormatRange range;
        range.start = from;
        range.length = to - from;
        range.format.setBackground(palette().color(QPalette::Highlight));
        range.format.setForeground(palette().color(QPalette::HighlightedText));
        selections << range;
    }
    layout.draw(&painter, area.topLeft(), selections);
    if (hasFocus()) {
        // Where the keyboard is: a focus frame around the text.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

int BreakingLabel::position_at(const QPoint& point) const {
    QTextLayout layout;
    const QRect area = contentsRect();
    lay_out(layout, area.width());
    const QPointF inside = point - area.topLeft();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A point above the text falls on the first line and one below it on the last, so a drag
        // that leaves the label still selects.
        if (inside.y() < line.y() + line.height() || i + 1 == layout.lineCount()) {
            int at = line.xToCursor(inside.x());
            // The separator ends its line; the position after it belongs to the next one.
            if (at > line.textStart() && at == line.textStart() + line.textLength() &&
                layout.text()[at - 1] == QChar::LineSeparator)
                --at;
            return text_position(layout.text(), at);
        }
    }
    return 0;
}

// Clamping here lets the arrow keys pass cursor_ - 1 or cursor_ + 1 without checking the ends. The
// order is kept: an anchor after the cursor is a selection made backwards.
void BreakingLabel::select(int anchor, int cursor) {
    const int length = static_cast<int>(text().size());
    anchor_ = std::clamp(anchor, 0, length);
    cursor_ = std::clamp(cursor, 0, length);
    update();
}

QStringList BreakingLabel::lines() const {
    // A last character wider than the line is followed by a separator, which would otherwise add
    // an empty line to the list.
    return broken_text(contentsRect().width()).split(QChar::LineSeparator, Qt::SkipEmptyParts);
}

QString BreakingLabel::selected_text() const {
    // Works in either direction: anchor 7 and cursor 3 give the four characters from 3.
    return text().mid(std::min(anchor_, cursor_), std::abs(cursor_ - anchor_));
}

void BreakingLabel::copy_selection(QClipboard::Mode mode) const {
    const QString selected = selected_text();
    // An empty selection leaves what is already on the clipboard alone.
    if (selected.isEmpty()) return;
    if (mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection()) return;
    QGuiApplication::clipboard()->setText(selected, mode);
}

void BreakingLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int at = position_at(event->position().toPoint());
    // Shift keeps the old anchor and extends to the point; a plain press puts both ends there,
    // which clears the selection and starts a new one.
    select(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
    selecting_ = true;
}

void BreakingLabel::mouseMoveEvent(QMouseEvent* event) {
    if (selecting_) select(anchor_, position_at(event->position().toPoint()));
}

void BreakingLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!selecting_ || event->button() != Qt::LeftButton) return;
    selecting_ = false;
    // Goes to the separate mouse selection of platforms that have one; the ordinary clipboard
    // changes only on the copy key.
    copy_selection(QClipboard::Selection);
}

void BreakingLabel::keyPressEvent(QKeyEvent* event) {
    const int length = static_cast<int>(text().size());
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // From cursor 5 with nothing selected, Shift+Left leaves the anchor at 5 and selects one
    // character; Left alone moves both ends to 4.
    const auto move = [&](int to) { select(extend ? anchor_ : to, to); };
    if (event->matches(QKeySequence::SelectAll)) {
        select(0, length);
    } else if (event->matches(QKeySequence::Copy)) {
        // Nothing selected copies the whole text: the link is what anyone copies it for.
        if (anchor_ == cursor_)
            QGuiApplication::clipboard()->setText(text());
        else
            copy_selection(QClipboard::Clipboard);
    } else if (event->key() == Qt::Key_Left) {
        move(cursor_ - 1);
    } else if (event->key() == Qt::Key_Right) {
        move(cursor_ + 1);
    } else if (event->key() == Qt::Key_Home) {
        move(0);
    } else if (event->key() == Qt::Key_End) {
        move(length);
    } else {
        WrappingLabel::keyPressEvent(event);
        // Returns before the accept below, so the base class decides whether the key travels on to
        // the parent.
        return;
    }
    event->accept();
}

CenteredComboBox::CenteredComboBox(QWidget* parent) : QComboBox(parent) {
    // The wheel gives the box no focus: a window scrolled past it stays as it is.
    setFocusPolicy(Qt::StrongFocus);
}

void CenteredComboBox::wheelEvent(QWheelEvent* event) {
    // Only a box that the user has picked turns with the wheel; otherwise the wheel goes on
    // to the rows, which scroll.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void CenteredComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QString text = option.currentText;
    // The style draws the label part without its text, leaving things such as the entry's icon;
    // the saved text is then drawn centred in the edit field. Left in place, it would appear
    // twice.
    option.currentText.clear();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    painter.drawItemText(field, Qt::AlignCenter, palette(), isEnabled(), text,
                         QPalette::ButtonText);
}

}  // namespace zantrel
