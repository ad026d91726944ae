#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "desktop/qt_text.hpp"

class QMenu;
class QSystemTrayIcon;

namespace zantrel {

// The side of the tray icon's image, in pixels.
inline constexpr int TRAY_ICON_SIZE = 64;

// The tray icon of the running application with its menu: show the window, open the photo
// folder, quit. Its texts are fixed when it is built, so a change of language builds a new
// icon. Its actions always run on the UI thread, posted to the window. Used on the UI thread.
class Tray {
public:
    // What the menu's entries do; the first is also what activating the icon does.
    struct Actions {
        std::function<void()> restore;
        std::function<void()> open_folder;
        std::function<void()> quit;
    };

    Tray(QWidget* window, CatalogueText text, Actions actions);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Builds the icon with its menu in the current language and shows it.
    void start();
    // Replaces the icon by a new one in the language now current.
    void restart();
    // Takes the icon out of the tray; there is none afterwards.
    void stop();
    // The icon in the tray; null while there is none.
    QSystemTrayIcon* icon() const { return icon_.get(); }

    // The logo at TRAY_ICON_SIZE, drawn anew on each call.
    static QImage image();
    // A new menu in the current language.
    std::unique_ptr<QMenu> menu() const;
    // A callback for the tray's events that posts `action` to the UI thread and returns.
    std::function<void()> from_tray(std::function<void()> action) const;

    // The window's close request with a tray: the window leaves the screen and the task bar
    // and a notification says where it went. False, with the window left as it is, where
    // there is no tray to bring it back from.
    bool hide_window();

private:
    QPointer<QWidget> window_;
    CatalogueText text_;
    Actions actions_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace zantrel
