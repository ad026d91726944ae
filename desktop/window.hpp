#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTextLayout>
#include <QWidget>
#include <functional>

namespace zantrel {

// The application's top-level window. The window manager's close request (the close
// button) runs `on_close` instead of closing; the controller decides what it means. A close
// that comes from the application being asked to quit (Cmd+Q on macOS, logging out, the
// session ending) is accepted, since refusing it would cancel the quit, and runs `on_quit`.
class MainWindow : public QWidget {
public:
    MainWindow();
    std::function<void()> on_close;
    std::function<void()> on_quit;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool quitting_ = false;
};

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

// A wrapping label that also breaks a word longer than a line, anywhere inside it, so that a
// long link is shown whole instead of being cut at both edges. Its text stays exactly what
// was set; only the drawing breaks it.
class BreakingLabel : public WrappingLabel {
public:
    using WrappingLabel::WrappingLabel;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of `width` pixels; the height of all the lines.
    qreal lay_out(QTextLayout& layout, int width) const;
};

// A read-only drop-down that shows its current entry centred.
class CenteredComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zantrel
