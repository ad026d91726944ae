// The rows of the main window, top to bottom, and the window's height.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/desktop_app.hpp"
#include "desktop/pairing_panel.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/recent_row.hpp"
#include "desktop/ui_guard.hpp"
#include "desktop/window.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace {

inline constexpr int LANGUAGE_BOX_CHARS = 12;
// Where this family isn't installed, Qt substitutes another font.
inline constexpr const char* HEADING_FAMILY = "Segoe UI";

// Adds one row with its outer gaps above and below.
void add_row(QVBoxLayout* column, QWidget* widget, int above, int below,
             Qt::Alignment alignment = {}) {
    // A gap is a separate spacing item, so it stays when the widget is hidden; a gap of 0 adds no
    // item.
    if (above > 0) column->addSpacing(above);
    column->addWidget(widget, 0, alignment);
    if (below > 0) column->addSpacing(below);
}

// The same for a row that is itself a layout; without an alignment it takes the column's full
// width.
void add_row(QVBoxLayout* column, QLayout* row, int above, int below) {
    if (above > 0) column->addSpacing(above);
    column->addLayout(row);
    if (below > 0) column->addSpacing(below);
}

}  // namespace

int DesktopApp::room_height() const {
    const QScreen* screen = root_->screen();
    if (screen == nullptr) return QWIDGETSIZE_MAX;
    // The window manager's frame (title bar, borders) takes its share of the screen too.
    const int frame = std::max(0, root_->frameGeometry().height() - root_->geometry().height());
    return screen->availableGeometry().height() - frame;
}

int DesktopApp::wanted_height() {
    // Pending layout work first, so the height asked for follows the new texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The rows' own layout first: the window's asks it for their height, and keeps that
    // height until the area says it has changed.
    QLayout* rows = ui_.rows->widget()->layout();
    rows->invalidate();
    rows->activate();
    ui_.rows->updateGeometry();
    QLayout* layout = root_->layout();
    layout->invalidate();
    layout->activate();
    return layout->totalHeightForWidth(WINDOW_WIDTH);
}

void DesktopApp::place_window() {
    // Where the screen leaves less room than the rows need, the window takes the room there
    // is and its rows scroll, the scroll bar in the right-hand padding.
    root_->setFixedSize(WINDOW_WIDTH, std::min(wanted_height(), room_height()));
    keep_on_screen();
}

void DesktopApp::fit_window() {
    int room = room_height();
    if (root_->isVisible() && root_->screen() != nullptr) {
        // The window stays where the user put it: it grows no further than the room below
        // its top (a window already lower keeps its height), and its rows scroll in that.
        const int frame_bottom = root_->frameGeometry().bottom() - root_->geometry().bottom();
        const int below = root_->screen()->availableGeometry().bottom() + 1 -
                          root_->geometry().top() - frame_bottom;
        room = std::min(room, std::max(below, root_->height()));
    }
    root_->setFixedSize(WINDOW_WIDTH, std::min(wanted_height(), room));
}

void DesktopApp::keep_on_screen() {
    const QScreen* screen = root_->screen();
    if (screen == nullptr || !root_->isVisible()) return;
    const QRect room = screen->availableGeometry();
    const QRect frame = root_->frameGeometry();
    QPoint at = frame.topLeft();
    if (frame.bottom() > room.bottom()) at.setY(room.bottom() - frame.height() + 1);
    if (at.y() < room.top()) at.setY(room.top());
    if (at != frame.topLeft()) root_->move(at);
}

void DesktopApp::build_layout(const QString& folder_text, bool auto_on, bool autostart_on,
                              bool shortcut_on) {
    // The rows lie in an area that scrolls when the screen is too short for all of them; the
    // status line and the recent photos stay pinned below it, always in view. Lines that come
    // and go either keep their room while hidden or sit in the pinned part above the status
    // line, which grows upwards: no control ever moves under the mouse.
    auto* frame = new QVBoxLayout(root_);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    ui_.rows = new RowsArea(WINDOW_PADDING);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    ui_.rows->setWidget(content);
    frame->addWidget(ui_.rows, 1);
    column->setContentsMargins(WINDOW_PADDING, WINDOW_PADDING, WINDOW_PADDING, 0);
    column->setSpacing(0);
    auto* pinned = new QWidget;
    pinned->setObjectName("pinned");
    auto* bottom = new QVBoxLayout(pinned);
    bottom->setContentsMargins(WINDOW_PADDING, 0, WINDOW_PADDING, WINDOW_PADDING);
    bottom->setSpacing(0);
    frame->addWidget(pinned, 0);
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment centre = Qt::AlignHCenter;

    // 1-3: heading, subtitle, language picker.
    auto* heading = new QLabel(qs(APP_NAME));
    heading->setFont(QFont(HEADING_FAMILY, 20, QFont::Bold));
    add_row(column, heading, 0, 0, left);
    add_row(column, label(new QLabel, "subtitle"), 5, 10, left);

    auto* language_row = new QHBoxLayout;
    language_row->setSpacing(0);
    auto* language_caption = label(new QLabel, "language");
    language_row->addWidget(language_caption);
    language_row->addSpacing(8);
    ui_.language_box = new CenteredComboBox;
    for (const auto& [code, name] : LANGUAGE_NAMES) {
        ui_.language_box->addItem(qs(name));
        if (code == lang_) ui_.language_box->setCurrentIndex(ui_.language_box->count() - 1);
    }
    ui_.language_box->setMinimumContentsLength(LANGUAGE_BOX_CHARS);
    ui_.language_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    language_caption->setBuddy(ui_.language_box);
    language_row->addWidget(ui_.language_box);
    language_row->addStretch(1);
    add_row(column, language_row, 0, 14);
    QObject::connect(ui_.language_box, &QComboBox::activated, root_,
                     guarded([this] { update_language(); }));

    // 4-6: QR code, link, rotate button.
    add_row(column, pairing_->qr(), 0, 0, centre);
    add_row(column, pairing_->link(), 8, 15, centre);
    // The opened line keeps its room, and its gap below, while hidden.
    add_row(column, pairing_->opened(), 0, 0, centre);
    auto* rotate = label(new QPushButton, "reset_button");
    add_row(column, rotate, 0, 12, centre);
    QObject::connect(rotate, &QPushButton::clicked, root_, guarded([this] { reset_pairing(); }));

    // 7-8: photo folder.
    auto* folder_caption = label(new QLabel, "folder_label");
    add_row(column, folder_caption, 0, 0, left);
    auto* folder_row = new QHBoxLayout;
    folder_row->setSpacing(0);
    ui_.folder = new QLineEdit(folder_text);
    folder_caption->setBuddy(ui_.folder);
    folder_row->addWidget(ui_.folder, 1);
    auto* choose = label(new QPushButton, "choose");
    auto* open = label(new QPushButton, "open");
    folder_row->addSpacing(6);
    folder_row->addWidget(choose);
    folder_row->addSpacing(6);
    folder_row->addWidget(open);
    add_row(column, folder_row, 5, 0);
    // What is wrong with the folder entered, in a line of its own room.
    add_row(column, folder_check_->line(), 2, 10, left);
    QObject::connect(choose, &QPushButton::clicked, root_, guarded([this] { choose_folder(); }));
    QObject::connect(open, &QPushButton::clicked, root_, guarded([this] { open_folder(); }));

    // 9-11: check boxes; each action runs after the box has changed, on the user's click.
    ui_.auto_box = label(new QCheckBox, "paste");
    ui_.auto_box->setChecked(auto_on);
    add_row(column, ui_.auto_box, 5, 5, left);
    QObject::connect(ui_.auto_box, &QCheckBox::clicked, root_, guarded([this] { update_auto(); }));
    ui_.autostart = label(new QCheckBox, "autostart");
    ui_.autostart->setChecked(autostart_on);
    add_row(column, ui_.autostart, 5, 5, left);
    QObject::connect(ui_.autostart, &QCheckBox::clicked, root_,
                     guarded([this] { update_autostart(); }));
    ui_.desktop_link = label(new QCheckBox, "shortcut");
    ui_.desktop_link->setChecked(shortcut_on);
    add_row(column, ui_.desktop_link, 5, 5, left);
    QObject::connect(ui_.desktop_link, &QCheckBox::clicked, root_,
                     guarded([this] { update_shortcut(); }));

    // 12-13: the computer's address.
    auto* address_caption = label(new QLabel, "ip_label");
    add_row(column, address_caption, 8, 2, left);
    address_caption->setBuddy(pairing_->address());
    add_row(column, pairing_->address(), 0, 0);

    // 14-15: firewall hint and status line.
    add_row(column, label(new WrappingLabel(TEXT_WRAP), "firewall_hint"), 12, 0, left);
    column->addStretch(1);
    // The public-network line keeps its gap above itself, so that it leaves none while hidden.
    add_row(bottom, pairing_->public_network(), 0, 0, left);
    ui_.status = new WrappingLabel(TEXT_WRAP);
    ui_.status->setObjectName("status");
    ui_.status->setText(text("starting"));
    // Two lines kept, so that a longer message doesn't push the photos under it down.
    ui_.status->setMinimumHeight(2 * ui_.status->fontMetrics().lineSpacing());
    ui_.status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    add_row(bottom, ui_.status, 17, 0, left);
    add_row(bottom, ui_.recent, 0, 0, left);
}

}  // namespace zantrel
