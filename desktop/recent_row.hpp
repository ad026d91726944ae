#pragma once

#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/thumbnail_label.hpp"

namespace zantrel {

// How many recent photos the row shows, and the side of each picture in pixels.
inline constexpr int RECENT_COUNT = 5;
inline constexpr int THUMBNAIL_SIDE = 72;

class Arrivals;

// The row of the latest photos that arrived, newest first. It is hidden, keeping its room,
// until the first photo. A click puts a photo on the clipboard again, a double-click
// opens it. Pictures are made on a thread of the row's own and shown when ready, copies run
// on another; the row waits for both when it is destroyed.
class RecentRow : public QWidget {
public:
    // `arrivals` holds the paste lock that a copy runs under; `open` opens a photo.
    RecentRow(std::shared_ptr<Arrivals> arrivals, ThumbnailLabel::Action open);
    ~RecentRow() override;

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
    // Puts the photo on the clipboard again, without a keystroke, and marks it once it is
    // there. The copy runs off the UI thread, under the paste lock.
    void copy_again(const std::filesystem::path& path);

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
    std::shared_ptr<Arrivals> arrivals_;
    QThreadPool pool_;
    // Copies, one at a time, on a pool of the row's own: a paste under the lock may itself
    // wait for Qt's global pool (QImage splits large conversions onto it), which copies
    // waiting for the lock must never fill.
    QThreadPool copy_pool_;
};

}  // namespace zantrel
