#include "desktop/recent_photos.hpp"

#include <QHBoxLayout>
#include <QMetaObject>
#include <utility>

#include "desktop/qt_text.hpp"
#include "imaging/thumbnail.hpp"

namespace zantrel {

namespace {

inline constexpr int GAP = 8;
inline constexpr int MARGIN_ABOVE = 12;

}  // namespace

RecentPhotos::RecentPhotos(ThumbnailLabel::Action on_click,
                           ThumbnailLabel::Action on_double_click) {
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
    hide();
}

RecentPhotos::~RecentPhotos() {
    // Pictures still queued are dropped; the one being made is waited for, since it posts
    // its result to this row.
    pool_.clear();
    pool_.waitForDone();
}

void RecentPhotos::add(const std::filesystem::path& path) {
    const std::uint64_t id = next_id_++;
    items_.push_front({id, path, QImage()});
    if (items_.size() > static_cast<std::size_t>(RECENT_COUNT)) items_.pop_back();
    const qreal ratio = devicePixelRatioF();
    pool_.start([this, id, path, ratio] {
        const int side = static_cast<int>(THUMBNAIL_SIDE * ratio);
        QImage picture = make_thumbnail(path, side);
        if (picture.isNull()) picture = thumbnail_placeholder(side);
        picture.setDevicePixelRatio(ratio);
        QMetaObject::invokeMethod(
            this, [this, id, picture] { picture_ready(id, picture); }, Qt::QueuedConnection);
    });
    show_items();
    show();
}

void RecentPhotos::picture_ready(std::uint64_t id, const QImage& picture) {
    for (Item& item : items_) {
        if (item.id != id) continue;
        item.picture = picture;
        show_items();
        return;
    }
}

void RecentPhotos::show_items() {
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

std::vector<std::filesystem::path> RecentPhotos::paths() const {
    std::vector<std::filesystem::path> out;
    for (const Item& item : items_) out.push_back(item.path);
    return out;
}

std::vector<ThumbnailLabel*> RecentPhotos::thumbnails() const {
    return {labels_.begin(), labels_.begin() + static_cast<std::ptrdiff_t>(items_.size())};
}

void RecentPhotos::set_texts(const ThumbnailTexts& texts) {
    texts_ = texts;
    show_items();
}

void RecentPhotos::mark(const std::filesystem::path& path) {
    marked_ = path;
    show_items();
}

}  // namespace zantrel
