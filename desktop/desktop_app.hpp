#pragma once

#include <QImage>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread_annotations.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/events.hpp"
#include "desktop/window.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace zantrel {

class PhotoServer;

// The window's fixed width and its height before the first fit, in pixels.
inline constexpr int WINDOW_WIDTH = 460;
inline constexpr int WINDOW_START_HEIGHT = 700;
// The photo-event poll and the debounce of address edits, in milliseconds.
inline constexpr int EVENT_POLL_MS = 100;
inline constexpr int PAIRING_DELAY_MS = 250;

// Pastes a stored photo into the active window, naming the owner window; true when pasted.
using PasteFunction = std::function<bool(const std::filesystem::path&, std::uintptr_t owner)>;

// What the program fixes and tests replace: the port (0 picks a free one), the dialogs,
// the file manager and the paste.
struct AppOptions {
    std::optional<std::uint16_t> port;  // empty: the application's port
    Dialogs dialogs = native_dialogs();
    std::function<void(const std::filesystem::path&)> open_path;  // empty: the file manager
    PasteFunction paste;                                          // empty: the real paste
};

// Names the application to the desktop (tray icon, notifications, its desktop entry). No
// display name is set: the toolkit would append it to the title of every dialog.
void name_application();

// What the handler threads share with the controller. Handler threads hold it alive, so a
// photo that arrives while the application ends never reaches a destroyed controller.
struct Arrivals {
    std::atomic<bool> auto_paste{true};
    // Pastes run one at a time: the clipboard and the keystroke belong to the whole desktop.
    Mutex paste_lock;
    EventQueue events;
    std::uintptr_t owner_hwnd GUARDED_BY(paste_lock) = 0;
    PasteFunction paste GUARDED_BY(paste_lock);
};

// The application's controller and its one window. Constructing it is the start-up; it
// lives for the whole run and is used on the UI thread only, except for `received`.
class DesktopApp {
public:
    explicit DesktopApp(AppOptions options = {});
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Label registry and language.
    template <class W>
    W* label(W* widget, const std::string& key) {
        register_label(widget, key);
        return widget;
    }
    void apply_language();
    void update_language();
    void fit_window();

    // Photo folder, auto-paste, start at sign-in, desktop shortcut, settings.
    void choose_folder();
    void open_folder();
    void update_folder();
    void update_auto();
    void update_autostart();
    void update_shortcut();
    void save_settings();

    // Photos: `received` runs on a handler thread; the poll on the UI thread.
    bool received(const std::filesystem::path& path);
    void read_events();

    // Pairing link and QR code.
    void schedule_pairing();
    void show_pairing();
    void reset_pairing();

    // Tray icon and background running.
    void start_tray();
    void restart_tray();
    QImage tray_image() const;
    std::unique_ptr<QMenu> tray_menu();
    std::function<void()> from_tray(std::function<void()> action);
    void restore();
    void hide();
    void close() { hide(); }
    void quit();

    // The port the server listens on; 0 when no server runs.
    std::uint16_t server_port() const;

    QPointer<MainWindow> root;
    std::string token;
    QLineEdit* folder = nullptr;
    QLineEdit* address = nullptr;
    std::string lang;
    QCheckBox* auto_box = nullptr;  // the auto-paste box; `auto` is a reserved word
    QCheckBox* autostart = nullptr;
    QCheckBox* desktop_link = nullptr;
    std::unique_ptr<PhotoServer> server;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::vector<std::pair<std::string, std::vector<QWidget*>>> labels;
    QTimer* pairing_job = nullptr;
    CenteredComboBox* language_box = nullptr;
    QLabel* qr = nullptr;
    QLabel* link = nullptr;
    QLabel* status = nullptr;
    QImage qr_image;

private:
    const std::shared_ptr<Arrivals> arrivals_ = std::make_shared<Arrivals>();

public:
    // The shared state under the controller's own names.
    std::uintptr_t& owner_hwnd = arrivals_->owner_hwnd;
    std::atomic<bool>& auto_paste = arrivals_->auto_paste;
    EventQueue& events = arrivals_->events;
    Mutex& paste_lock = arrivals_->paste_lock;

private:
    void register_label(QWidget* widget, const std::string& key);
    void build_layout(const QString& folder_text, const QString& address_text, bool auto_on,
                      bool autostart_on, bool shortcut_on);
    void start_server();
    void save_settings_at_start();
    void shortcut_failed(const std::exception& failure);
    void stop_server();
    QString text(const char* key) const;
    std::filesystem::path folder_path() const;

    AppOptions options_;
    std::thread server_thread_;
    QTimer* poll_timer_ = nullptr;
    std::unique_ptr<QMenu> tray_menu_;
};

}  // namespace zantrel
