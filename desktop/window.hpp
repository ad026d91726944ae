#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <functional>

namespace zantrel {

// The application's top-level window. The window manager's close request (the close
// button) runs `on_close` instead of closing; the controller decides what it means.
class MainWindow : public QWidget {
public:
    std::function<void()> on_close;

protected:
    void closeEvent(QCloseEvent* event) override;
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
