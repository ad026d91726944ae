#include "desktop/recent_row.hpp"

#include <QHBoxLayout>
#include <QMetaObject>
#include <utility>

#include "desktop/arrivals.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/ui_guard.hpp"
#include "desktop/window.hpp"
#include "imaging/thumbnail.hpp"

namespace zantrel {

namespace {

inline constexpr int GAP = 8;
inline constexpr int MARGIN_ABOVE = 12;

}  // namespace

RecentRow::RecentRow(std::shared_ptr<Arrivals> arrivals, ThumbnailLabel::Action open)
    : arrivals_(std::move(arrivals)) {
    const ThumbnailLabel::Action on_click = [this](const std::filesystem::path& path) {
        guarded([&] { copy_again(path); })();
    };
    const ThumbnailLabel::Action on_double_click = [open](const std::filesystem::path& path) {
        guarded([&] { open(path); })();
    };
    auto* row = new QHBoxLayout(this);
    // The gap above belongs to the row, so that the hidden row leaves none.
    row->setContentsMargins(0, MARGIN_ABOVE, 0, 0);
    row->setSpacing(GAP);
    for (int i = 0; i < RECENT_COUNT; ++i) {
        auto* label = new ThumbnailLabel(THUMBNAIL_SIDE, on_click, on_double_click);
        label->hide();
        row->addWidget(label);
        labels_.push_back(label);
    }
    row->addStretch(1);
    // One photo at a time: pictures come in the order of arrival and never compete with
    // the handler threads for more than one core.
    pool_.setMaxThreadCount(1);
    copy_pool_.setMaxThreadCount(1);
    // The row's room is there before the first photo, so that it arrives without the window
    // growing or anything moving.
    setMinimumHeight(MARGIN_ABOVE + labels_.front()->sizeHint().height());
    keep_room_when_hidden(this);
    hide();
}

RecentRow::~RecentRow() {
    // Pictures still queued are dropped; the one being made is waited for, since it posts
    // its result to this row. Copies are all waited for: each was asked for by a click.
    pool_.clear();
    pool_.waitForDone();
    copy_pool_.waitForDone();
}

void RecentRow::add(const std::filesystem::path& path) {
    const std::uint64_t id = next_id_++;
    items_.push_front({id, path, QImage()});
    if (items_.size() > static_cast<std::size_t>(RECENT_COUNT)) items_.pop_back();
    const qreal ratio = devicePixelRatioF();
    pool_.start([this, id, path, ratio] {
        const int side = static_cast<int>(THUMBNAIL_SIDE * ratio);
        // Made by the decode helper: the photo is never opened in this process.
        QImage picture = decode_thumbnail(path, side);
        if (picture.isNull()) picture = thumbnail_placeholder(side);
        picture.setDevicePixelRatio(ratio);
        QMetaObject::invokeMethod(
            this, [this, id, picture] { picture_ready(id, picture); }, Qt::QueuedConnection);
    });
    show_items();
    show();
}

void RecentRow::picture_ready(std::uint64_t id, const QImage& picture) {
    for (Item& item : items_) {
        if (item.id != id) continue;
        item.picture = picture;
        show_items();
        return;
    }
}

void RecentRow::show_items() {
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        ThumbnailLabel* label = labels_[i];
        if (i >= items_.size()) {
            label->hide();
            continue;
        }
        const Item& item = items_[i];
        label->set_texts(texts_);
        label->set_photo(item.path, item.picture);
        label->set_marked(!marked_.empty() && item.path == marked_);
        label->show();
    }
}

std::vector<std::filesystem::path> RecentRow::paths() const {
    std::vector<std::filesystem::path> out;
    for (const Item& item : items_) out.push_back(item.path);
    return out;
}

std::vector<ThumbnailLabel*> RecentRow::thumbnails() const {
    return {labels_.begin(), labels_.begin() + static_cast<std::ptrdiff_t>(items_.size())};
}

void RecentRow::set_texts(const ThumbnailTexts& texts) {
    texts_ = texts;
    show_items();
}

void RecentRow::mark(const std::filesystem::path& path) {
    marked_ = path;
    show_items();
}

void RecentRow::copy_again(const std::filesystem::path& path) {
    // Under the paste lock and off the UI thread: a paste of a photo arriving now may hold
    // the lock for seconds, and the copy must not land between its copy and its keystroke.
    copy_pool_.start([arrivals = arrivals_, path, this] {
        // The row is marked once the photo is really on the clipboard; the row waits for this
        // job before it goes, and a row gone by the time the call comes drops it.
        if (arrivals->copy(path))
            QMetaObject::invokeMethod(
                this, [this, path] { mark(path); }, Qt::QueuedConnection);
    });
}

}  // namespace zantrel
