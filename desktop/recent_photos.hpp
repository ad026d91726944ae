#pragma once

#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

#include "desktop/thumbnail_label.hpp"

namespace zantrel {

// How many recent photos the row shows, and the side of each picture in pixels.
inline constexpr int RECENT_COUNT = 5;
inline constexpr int THUMBNAIL_SIDE = 72;

// The row of the latest photos that arrived, newest first. It is hidden, and takes no
// space, until the first photo. Pictures are made on a thread of the row's own and shown
// when ready; the row waits for that thread when it is destroyed.
class RecentPhotos : public QWidget {
public:
    RecentPhotos(ThumbnailLabel::Action on_click, ThumbnailLabel::Action on_double_click);
    ~RecentPhotos() override;

    // Puts the photo in front, dropping the oldest beyond RECENT_COUNT.
    void add(const std::filesystem::path& path);
    // The photos shown, newest first, and their labels in the same order.
    std::vector<std::filesystem::path> paths() const;
    std::vector<ThumbnailLabel*> thumbnails() const;
    // The texts of the pictures in the window's language (the tooltip's second line, the
    // word on a copied photo, the names of the actions).
    void set_texts(const ThumbnailTexts& texts);
    // Marks the photo last put on the clipboard from the row, with a frame and the word
    // "copied"; an empty path marks none.
    void mark(const std::filesystem::path& path);

private:
    struct Item {
        std::uint64_t id;
        std::filesystem::path path;
        QImage picture;
    };

    void picture_ready(std::uint64_t id, const QImage& picture);
    void show_items();

    std::vector<ThumbnailLabel*> labels_;
    std::deque<Item> items_;
    std::uint64_t next_id_ = 0;
    std::filesystem::path marked_;
    ThumbnailTexts texts_;
    QThreadPool pool_;
};

}  // namespace zantrel
