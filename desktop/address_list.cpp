#include "desktop/address_list.hpp"

#include <QAction>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <utility>
#include <vector>

#include "desktop/platform/interface_addresses.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/ui_guard.hpp"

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

QAction* add_address_list_button(QLineEdit* entry, const std::function<void()>& open) {
    QAction* button = entry->addAction(arrow_icon(entry->palette().color(QPalette::Text)),
                                       QLineEdit::TrailingPosition);
    button->setObjectName("address_list");
    QObject::connect(button, &QAction::triggered, entry, open);
    entry->installEventFilter(new ListKey(entry, open));
    return button;
}

void open_address_list(QLineEdit* entry, const QString& none) {
    // Read afresh each time: a VPN or a virtual adapter may have come up since the start.
    const std::vector<InterfaceAddress> found = interface_addresses();
    auto* menu = new QMenu(entry);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName("address_menu");
    const QString current = entry->text().trimmed();
    for (const InterfaceAddress& item : found) {
        const QString address = qs(item.address);
        QAction* choice =
            menu->addAction(item.name.empty() ? address : address + "  (" + qs(item.name) + ")");
        choice->setData(address);
        if (address == current) {
            // The address in use stands out without boxes beside every other one.
            QFont bold = choice->font();
            bold.setBold(true);
            choice->setFont(bold);
        }
        // Setting the text runs the same watch as typing: the link and QR code follow.
        QObject::connect(choice, &QAction::triggered, entry,
                         guarded([entry, address] { entry->setText(address); }));
    }
    if (found.empty()) menu->addAction(none)->setEnabled(false);
    menu->setMinimumWidth(entry->width());
    menu->popup(entry->mapToGlobal(QPoint(0, entry->height())));
}

}  // namespace zantrel
