// What the window shows beyond the status line: the phone that opened the page and the
// recent arrivals.
#include <QFont>
#include <QLabel>
#include <QMetaObject>
#include <QTimer>
#include <QVBoxLayout>

#include "base/failures.hpp"
#include "desktop/desktop_app.hpp"
#include "desktop/platform/paste.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/recent_photos.hpp"
#include "desktop/ui_guard.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace {

inline constexpr int OPENED_GAP_BELOW = 10;
// A green dark enough to be read on the window's light grey (5:1, more than 4.5:1).
inline constexpr QRgb OPENED_COLOUR = qRgb(0x2a, 0x74, 0x30);

}  // namespace

void DesktopApp::build_opened_line(QVBoxLayout* column) {
    ui.opened = new QLabel;
    ui.opened->setFont(QFont("Segoe UI", 9));
    ui.opened->setAlignment(Qt::AlignHCenter);
    QPalette colours = ui.opened->palette();
    colours.setColor(QPalette::WindowText, QColor(OPENED_COLOUR));
    ui.opened->setPalette(colours);
    // The gap below is the label's own, so that the hidden line leaves none.
    ui.opened->setContentsMargins(0, 0, 0, OPENED_GAP_BELOW);
    ui.opened->hide();
    column->addWidget(ui.opened, 0, Qt::AlignHCenter);

    opened_timer_ = new QTimer(root);
    opened_timer_->setSingleShot(true);
    opened_timer_->setInterval(options_.opened_line_ms);
    QObject::connect(opened_timer_, &QTimer::timeout, root, guarded([this] { hide_opened(); }));
}

void DesktopApp::build_recent_row(QVBoxLayout* column) {
    ui.recent = new RecentPhotos(
        [this](const std::filesystem::path& path) { guarded([&] { copy_again(path); })(); },
        [this](const std::filesystem::path& path) {
            guarded([&] { options_.open_path(path); })();
        });
    column->addWidget(ui.recent, 0, Qt::AlignLeft);
}

void DesktopApp::show_opened(const std::string& peer) {
    opened_peer_ = peer;
    ui.opened->setText(qs(fill(tr(lang, "page_opened"), "{address}", peer)));
    opened_timer_->start();
    if (ui.opened->isHidden()) {
        ui.opened->show();
        fit_window();
    }
}

void DesktopApp::hide_opened() {
    opened_timer_->stop();
    opened_peer_.clear();
    if (ui.opened->isHidden()) return;
    ui.opened->hide();
    fit_window();
}

void DesktopApp::photo_arrived(const PhotoEvent& event) {
    // The phone has done what the line was there to confirm.
    hide_opened();
    ui.recent->add(event.path);
    // The row appears with the first photo, and the status line above it may now need more
    // or fewer lines than before: the window follows, so that no row is cut off.
    fit_window();
}

void DesktopApp::copy_again(const std::filesystem::path& path) {
    // Under the paste lock and off the UI thread: a paste of a photo arriving now may hold
    // the lock for seconds, and the copy must not land between its copy and its keystroke.
    // The pool is the controller's own: a paste under the lock may itself wait for Qt's
    // global pool (QImage splits large conversions onto it), which copies waiting for the
    // lock must never fill.
    std::shared_ptr<Arrivals> shared = arrivals_;
    RecentPhotos* row = ui.recent;
    copy_pool_.start([shared, path, row] {
        bool copied = false;
        {
            MutexLock lock(shared->paste_lock);
            try {
                copied = shared->copy(path, shared->owner_hwnd);
            } catch (const std::exception&) {
                // Moved away since, or beyond what can be opened: the photo simply isn't
                // marked as copied.
            }
        }
        // The row is marked once the photo is really on the clipboard; a row destroyed
        // meanwhile drops the call.
        if (copied)
            QMetaObject::invokeMethod(
                row, [row, path] { row->mark(path); }, Qt::QueuedConnection);
    });
}

void DesktopApp::relabel_arrivals() {
    if (!opened_peer_.empty())
        ui.opened->setText(qs(fill(tr(lang, "page_opened"), "{address}", opened_peer_)));
    ui.recent->set_texts(
        {text("recent_tip"), text("copied"), text("copy_photo"), text("open_photo")});
    ui.recent->setAccessibleName(text("recent_name"));
}

}  // namespace zantrel
