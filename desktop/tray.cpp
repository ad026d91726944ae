#include "desktop/tray.hpp"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <utility>

#include "desktop/platform/icon.hpp"
#include "desktop/ui_guard.hpp"
#include "lang/lang.hpp"

namespace zantrel {

Tray::Tray(QWidget* window, CatalogueText text, Actions actions)
    : window_(window), text_(std::move(text)), actions_(std::move(actions)) {}

Tray::~Tray() {
    stop();
}

QImage Tray::image() {
    return app_icon(TRAY_ICON_SIZE);
}

std::function<void()> Tray::from_tray(std::function<void()> action) const {
    QPointer<QWidget> target = window_;
    auto run = guarded(std::move(action));
    return [target, run] {
        if (target) QMetaObject::invokeMethod(target, run, Qt::QueuedConnection);
    };
}

std::unique_ptr<QMenu> Tray::menu() const {
    auto menu = std::make_unique<QMenu>();
    auto add = [&](const char* key, const std::function<void()>& action) {
        QAction* item = menu->addAction(text_(key));
        QObject::connect(item, &QAction::triggered, menu.get(), from_tray(action));
        return item;
    };
    QAction* show = add("tray_show", actions_.restore);
    add("tray_folder", actions_.open_folder);
    menu->addSeparator();
    add("tray_quit", actions_.quit);
    menu->setDefaultAction(show);
    return menu;
}

void Tray::start() {
    // Made even while no tray host runs: sign-in often starts the program before the panel,
    // and the toolkit shows the icon once a tray appears.
    auto icon = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(image())));
    icon->setToolTip(qs(APP_NAME));
    std::unique_ptr<QMenu> built = menu();
    icon->setContextMenu(built.get());
    QAction* default_item = built->defaultAction();
    QObject::connect(
        icon.get(), &QSystemTrayIcon::activated, icon.get(),
        [default_item](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                default_item->trigger();
        });
    icon->show();
    icon_ = std::move(icon);
    menu_ = std::move(built);
}

void Tray::restart() {
    stop();
    start();
}

void Tray::stop() {
    if (icon_) icon_->hide();
    icon_.reset();
    menu_.reset();
}

bool Tray::hide_window() {
    // Without a tray to bring it back from (none yet, or its host has gone), a hidden window
    // could never be reached again.
    if (!icon_ || !QSystemTrayIcon::isSystemTrayAvailable() || !window_) return false;
    window_->hide();
    icon_->showMessage(qs(APP_NAME), text_("hidden_hint"));
    return true;
}

}  // namespace zantrel
