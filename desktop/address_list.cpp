// The list of this computer's IPv4 addresses that opens from the address field, so that the
// right one of several (Wi-Fi, VPN, virtual adapters) is one click away.
#include <QAction>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "desktop/desktop_app.hpp"
#include "desktop/platform/interface_addresses.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/ui_guard.hpp"
#include "lang/lang.hpp"

namespace zantrel {

namespace {

inline constexpr int ARROW_ICON_SIZE = 16;

// A small downward chevron in the field's text colour.
QIcon arrow_icon(const QColor& colour) {
    QPixmap pixmap(ARROW_ICON_SIZE, ARROW_ICON_SIZE);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath chevron;
    chevron.moveTo(4, 6);
    chevron.lineTo(8, 10);
    chevron.lineTo(12, 6);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    return QIcon(pixmap);
}

// Alt+Down or F4 in the field opens the list, as in a drop-down.
class ListKey : public QObject {
public:
    ListKey(QObject* parent, std::function<void()> open)
        : QObject(parent), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) ||
                (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)) {
                open_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> open_;
};

}  // namespace

void DesktopApp::attach_address_list() {
    QAction* open = ui.address->addAction(arrow_icon(ui.address->palette().color(QPalette::Text)),
                                          QLineEdit::TrailingPosition);
    open->setObjectName("address_list");
    QObject::connect(open, &QAction::triggered, root, guarded([this] { show_address_list(); }));
    ui.address->installEventFilter(
        new ListKey(ui.address, guarded([this] { show_address_list(); })));
}

void DesktopApp::relabel_address_list() {
    if (auto* open = ui.address->findChild<QAction*>("address_list"))
        open->setToolTip(text("address_list"));
}

void DesktopApp::show_address_list() {
    // Read afresh each time: a VPN or a virtual adapter may have come up since the start.
    const std::vector<InterfaceAddress> found = interface_addresses();
    auto* menu = new QMenu(ui.address);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName("address_menu");
    const QString current = ui.address->text().trimmed();
    for (const InterfaceAddress& item : found) {
        const QString address = qs(item.address);
        QAction* entry =
            menu->addAction(item.name.empty() ? address : address + "  (" + qs(item.name) + ")");
        entry->setData(address);
        if (address == current) {
            // The address in use stands out without boxes beside every other one.
            QFont bold = entry->font();
            bold.setBold(true);
            entry->setFont(bold);
        }
        // Setting the text runs the same watch as typing: the link and QR code follow.
        QObject::connect(entry, &QAction::triggered, root,
                         guarded([this, address] { ui.address->setText(address); }));
    }
    if (found.empty()) menu->addAction(text("address_none"))->setEnabled(false);
    menu->setMinimumWidth(ui.address->width());
    menu->popup(ui.address->mapToGlobal(QPoint(0, ui.address->height())));
}

}  // namespace zantrel
