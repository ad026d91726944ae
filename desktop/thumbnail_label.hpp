#pragma once

#include <QLabel>
#include <QPoint>
#include <QTimer>
#include <filesystem>
#include <functional>

namespace zantrel {

// The texts a recent photo shows or gives to screen readers, in the window's language.
struct ThumbnailTexts {
    QString hint;         // under the file name in the tooltip
    QString copied;       // on the picture once it was copied
    QString copy_action;  // what a screen reader calls the copy
    QString open_action;  // and the opening
};

// One recent photo as a small picture: a click, a double-click and a drag each hand the
// photo on. A click acts once the double-click interval has passed without a second click,
// so that a double-click only opens. A press that turns into a drag is not a click. From the
// keyboard it takes the focus; Return, Enter or Space copy and Ctrl+Return opens. The row
// keeps its labels for its whole life and only changes what they show, so a drag in progress
// never loses its source.
class ThumbnailLabel : public QLabel {
public:
    using Action = std::function<void(const std::filesystem::path&)>;
    // The screen reader's name of the open action; the press action copies.
    static constexpr const char* OPEN_ACTION = "open";

    ThumbnailLabel(int side, Action on_click, Action on_double_click);

    // The photo shown, and its picture; a null picture leaves an empty frame.
    const std::filesystem::path& path() const { return path_; }
    void set_photo(std::filesystem::path path, const QImage& picture);
    // Marks the photo last put on the clipboard from this row, in words and with a frame.
    void set_marked(bool marked);
    bool marked() const { return marked_; }
    void set_texts(const ThumbnailTexts& texts);
    const QString& copy_action_text() const { return texts_.copy_action; }
    const QString& open_action_text() const { return texts_.open_action; }
    // What a click and a double-click do, at once.
    void copy();
    void open();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void start_drag();
    void describe();

    std::filesystem::path path_;
    int side_;
    Action on_click_;
    Action on_double_click_;
    QPoint press_at_;
    bool pressed_ = false;
    bool marked_ = false;
    ThumbnailTexts texts_;
    // A click waiting to see whether a second one makes it a double-click, and its photo.
    QTimer* click_wait_ = nullptr;
    std::filesystem::path clicked_;
};

}  // namespace zantrel
