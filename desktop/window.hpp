#pragma once

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QTextLayout>
#include <QWidget>
#include <functional>

namespace zantrel {

// The application's top-level window. The window manager's close request (the close
// button) and Ctrl+W run `on_close` instead of closing; the controller decides what it means.
// Ctrl+Q runs `on_quit`. A close
// that comes from the application being asked to quit (Cmd+Q on macOS, logging out, the
// session ending) is accepted, since refusing it would cancel the quit, and runs `on_quit`.
class MainWindow : public QWidget {
public:
    MainWindow();
    std::function<void()> on_close;
    std::function<void()> on_quit;
    // Runs when the window manager's frame around the window changes size, or the window
    // moves to another screen: the room for the window's height has changed.
    std::function<void()> on_room_changed;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool quitting_ = false;
    int frame_height_ = 0;
};

// The window's rows, scrolled when the window is too short for all of them. It asks for the
// height that its rows need at any width, so that the window is fitted to the rows wherever
// the screen leaves room. Whenever it is shorter than its rows, by the fit or because the
// pinned lines below it grew, it shows a vertical scroll bar in the rows' right-hand padding,
// so that no row changes its width or wraps anew.
class RowsArea : public QScrollArea {
public:
    // `right_padding`: the rows' space on the right while no scroll bar is shown.
    explicit RowsArea(int right_padding);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool scrolled() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the scroll bar, and leaves it room, when the rows need more than the height.
    void update_scrolled();
    int right_padding_;
};

// Makes a line that comes and goes keep its room in the layout while it is hidden, so that
// the rows around it never move.
void keep_room_when_hidden(QWidget* widget);

// Where the window's sentences (the firewall hint, the status line and the lines under them)
// wrap, in pixels.
inline constexpr int TEXT_WRAP = 405;

// A label that wraps its text at a fixed width in pixels, whatever width the layout offers,
// and asks for the height of the lines that wrapping gives.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(int wrap_width);
    int heightForWidth(int width) const override;

protected:
    int wrap_width() const { return wrap_width_; }

private:
    int wrap_width_;
};

// A wrapping label for the pairing link. It breaks the link only before its "?" or after an
// "=" (or at spaces, for a sentence shown in its place), and inside a word only where one
// piece is longer than a line, so that no part of the token is split at a hyphen. Its text
// stays exactly what was set; only the drawing breaks it. The text can be selected with the
// mouse or the keyboard (Shift with the arrows, Ctrl+A) and copied (Ctrl+C) without the
// breaks.
class BreakingLabel : public WrappingLabel {
public:
    explicit BreakingLabel(int wrap_width);
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The selected part of the text; empty when nothing is selected.
    QString selected_text() const;
    // The text's lines as drawn at the label's width.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The text with a line separator at each break for lines of `width` pixels.
    QString broken_text(int width) const;
    // Lays the broken text out; the height of all the lines.
    qreal lay_out(QTextLayout& layout, int width) const;
    // The position in the text under a point of the widget.
    int position_at(const QPoint& point) const;
    void select(int anchor, int cursor);
    void copy_selection(QClipboard::Mode mode) const;

    int anchor_ = 0;
    int cursor_ = 0;
    bool selecting_ = false;
};

// A read-only drop-down that shows its current entry centred, and that the mouse wheel
// turns only while it has the keyboard focus.
class CenteredComboBox : public QComboBox {
public:
    explicit CenteredComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace zantrel
