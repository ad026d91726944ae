#pragma once

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zantrel {

class CenteredComboBox;
class RecentRow;
class RowsArea;

// The widgets of the main window that the controller reads or changes after the layout is
// built, top to bottom; the pairing rows are the pairing panel's. The window owns them all;
// they live exactly as long as it does.
struct MainWidgets {
    RowsArea* rows = nullptr;  // every row below, scrolled when the screen is too short
    CenteredComboBox* language_box = nullptr;
    QLineEdit* folder = nullptr;
    QCheckBox* auto_box = nullptr;  // the auto-paste box; `auto` is a reserved word
    QCheckBox* autostart = nullptr;
    QCheckBox* desktop_link = nullptr;
    QLabel* status = nullptr;
    RecentRow* recent = nullptr;  // the latest arrivals; hidden until the first
};

}  // namespace zantrel
