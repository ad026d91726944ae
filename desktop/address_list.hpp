#pragma once

#include <QString>
#include <functional>

class QAction;
class QLineEdit;

namespace zantrel {

// The list of this computer's IPv4 addresses that opens from the address entry, so that the
// right one of several (Wi-Fi, VPN, virtual adapters) is one click away.

// Puts the button that opens the list at the end of `entry`, and makes Alt+Down and F4 in the
// entry open it too, as in a drop-down; each runs `open`. The button's action is named
// "address_list".
QAction* add_address_list_button(QLineEdit* entry, const std::function<void()>& open);

// Opens the list under `entry`, the address in use in bold; picking one sets the entry's text.
// `none` is the line shown when the computer has no address.
void open_address_list(QLineEdit* entry, const QString& none);

}  // namespace zantrel
