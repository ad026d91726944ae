#pragma once

#include <QComboBox>
#include <QLabel>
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

private:
    int wrap_width_;
};

// A read-only drop-down that shows its current entry centred.
class CenteredComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zantrel
