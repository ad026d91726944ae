// The rows of the main window, top to bottom.
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
inline constexpr const char* HEADING_FAMILY = "Segoe UI";

// Adds one row with its outer gaps above and below.
void add_row(QVBoxLayout* column, QWidget* widget, int above, int below,
             Qt::Alignment alignment = {}) {
    if (above > 0) column->addSpacing(above);
    column->addWidget(widget, 0, alignment);
    if (below > 0) column->addSpacing(below);
}

void add_row(QVBoxLayout* column, QLayout* row, int above, int below) {
    if (above > 0) column->addSpacing(above);
    column->addLayout(row);
    if (below > 0) column->addSpacing(below);
}

}  // namespace

void DesktopApp::build_layout(const QString& folder_text, bool auto_on, bool autostart_on,
                              bool shortcut_on) {
    // The rows lie in an area that scrolls when the screen is too short for all of them.
    auto* frame = new QVBoxLayout(root_);
    frame->setContentsMargins(0, 0, 0, 0);
    ui_.rows = new RowsArea;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    ui_.rows->setWidget(content);
    frame->addWidget(ui_.rows);
    column->setContentsMargins(WINDOW_PADDING, WINDOW_PADDING, WINDOW_PADDING, WINDOW_PADDING);
    column->setSpacing(0);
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
    // The opened line keeps its gap below itself, so that it leaves none while hidden.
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
    add_row(column, pairing_->public_network(), 4, 0, left);
    ui_.status = new WrappingLabel(TEXT_WRAP);
    ui_.status->setObjectName("status");
    ui_.status->setText(text("starting"));
    add_row(column, ui_.status, 17, 0, left);
    add_row(column, ui_.recent, 0, 0, left);
    column->addStretch(1);
}

}  // namespace zantrel
