#pragma once

#include <QLabel>
#include <QPoint>
#include <filesystem>
#include <functional>

namespace zantrel {

// One recent photo as a small picture: a click, a double-click and a drag each hand the
// photo on. A press that turns into a drag is not a click. The row keeps its labels for its
// whole life and only changes what they show, so a drag in progress never loses its source.
class ThumbnailLabel : public QLabel {
public:
    using Action = std::function<void(const std::filesystem::path&)>;

    ThumbnailLabel(int side, Action on_click, Action on_double_click);

    // The photo shown, and its picture; a null picture leaves an empty frame.
    const std::filesystem::path& path() const { return path_; }
    void set_photo(std::filesystem::path path, const QImage& picture);
    // Marks the photo last put on the clipboard from this row.
    void set_marked(bool marked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void start_drag();

    std::filesystem::path path_;
    int side_;
    Action on_click_;
    Action on_double_click_;
    QPoint press_at_;
    bool pressed_ = false;
};

}  // namespace zantrel
