#pragma once

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zantrel {

class BreakingLabel;
class CenteredComboBox;
class RecentPhotos;
class RowsArea;

// The widgets of the main window that the controller reads or changes after the layout is
// built, top to bottom. The window owns them all; they live exactly as long as it does.
struct MainWidgets {
    RowsArea* rows = nullptr;  // every row below, scrolled when the screen is too short
    CenteredComboBox* language_box = nullptr;
    QLabel* qr = nullptr;
    BreakingLabel* link = nullptr;  // the pairing link, or the text that asks for an address
    QLabel* opened = nullptr;       // the phone that opened the page; hidden while there is none
    QLineEdit* folder = nullptr;
    QCheckBox* auto_box = nullptr;  // the auto-paste box; `auto` is a reserved word
    QCheckBox* autostart = nullptr;
    QCheckBox* desktop_link = nullptr;
    QLineEdit* address = nullptr;
    QLabel* public_network = nullptr;  // under the firewall hint while the network is public
    QLabel* status = nullptr;
    RecentPhotos* recent = nullptr;  // the latest arrivals; hidden until the first
};

}  // namespace zantrel
