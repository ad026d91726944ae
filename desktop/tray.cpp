// The tray icon: built anew for every language, its actions always run on the UI thread.
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "desktop/desktop_app.hpp"
#include "desktop/platform/icon.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/ui_guard.hpp"
#include "lang/lang.hpp"

namespace zantrel {

inline constexpr int TRAY_ICON_SIZE = 64;

QImage DesktopApp::tray_image() const {
    return app_icon(TRAY_ICON_SIZE);
}

std::function<void()> DesktopApp::from_tray(std::function<void()> action) {
    QPointer<MainWindow> target = root;
    auto run = guarded(std::move(action));
    return [target, run] {
        if (target) QMetaObject::invokeMethod(target, run, Qt::QueuedConnection);
    };
}

std::unique_ptr<QMenu> DesktopApp::tray_menu() {
    auto menu = std::make_unique<QMenu>();
    auto add = [&](const char* key, std::function<void()> action) {
        QAction* item = menu->addAction(qs(tr(lang, key)));
        QObject::connect(item, &QAction::triggered, menu.get(), from_tray(std::move(action)));
        return item;
    };
    QAction* show = add("tray_show", [this] { restore(); });
    add("tray_folder", [this] { open_folder(); });
    menu->addSeparator();
    add("tray_quit", [this] { quit(); });
    menu->setDefaultAction(show);
    return menu;
}

void DesktopApp::start_tray() {
    // Made even while no tray host runs: sign-in often starts the program before the panel,
    // and the toolkit shows the icon once a tray appears.
    auto icon = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(tray_image())));
    icon->setToolTip(qs(APP_NAME));
    std::unique_ptr<QMenu> menu = tray_menu();
    icon->setContextMenu(menu.get());
    QAction* default_item = menu->defaultAction();
    QObject::connect(
        icon.get(), &QSystemTrayIcon::activated, icon.get(),
        [default_item](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                default_item->trigger();
        });
    icon->show();
    tray = std::move(icon);
    tray_menu_ = std::move(menu);
}

void DesktopApp::restart_tray() {
    std::unique_ptr<QSystemTrayIcon> old = std::move(tray);
    std::unique_ptr<QMenu> old_menu = std::move(tray_menu_);
    if (old) old->hide();
    old.reset();
    old_menu.reset();
    start_tray();
}

}  // namespace zantrel
