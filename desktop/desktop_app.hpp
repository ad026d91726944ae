#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <chrono>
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

#include "desktop/arrivals.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/main_widgets.hpp"
#include "desktop/pairing_panel.hpp"
#include "desktop/photo_folder.hpp"
#include "desktop/receiving_notice.hpp"
#include "desktop/server_runner.hpp"
#include "desktop/settings_store.hpp"
#include "desktop/status_line.hpp"
#include "desktop/window.hpp"

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace zantrel {

class PhotoServer;
class Tray;
class WindowIconJob;

// The window's fixed width and its height before the first fit, in pixels.
inline constexpr int WINDOW_WIDTH = 460;
inline constexpr int WINDOW_START_HEIGHT = 700;
// The space between the window's edges and its rows, in pixels.
inline constexpr int WINDOW_PADDING = 24;
// The photo-event poll, in milliseconds.
inline constexpr int EVENT_POLL_MS = 100;
// At the end of the run, how long the threads still at work (connections, Qt's pools) are
// waited for, each kind in turn. A thread still running when a MinGW program ends can leave
// the exit stuck for good in the runtime's clean-up (seen under Wine), so none is left to it.
inline constexpr std::chrono::milliseconds THREAD_END_LIMIT{3000};

// What the program fixes and tests replace: the port (0 picks a free one), the dialogs,
// the file manager, the paste, the copy of a recent photo and how long the opened line stays.
struct AppOptions {
    std::optional<std::uint16_t> port;  // empty: the application's port
    Dialogs dialogs = native_dialogs();
    std::function<void(const std::filesystem::path&)> open_path;  // empty: the file manager
    PasteFunction paste;                                          // empty: the real paste
    CopyFunction copy;  // empty: the real copy to the clipboard, without a keystroke
    int opened_line_ms = OPENED_LINE_MS;
    // How Windows classes the network of an address; empty: the Network List Manager.
    NetworkQuestion network_category;
};

// Waits (THREAD_END_LIMIT) for the threads of Qt's shared pool, busy or idle, to end; for
// the end of the program, once the controller is gone.
void end_pool_threads();

// Names the application to the desktop (tray icon, notifications, its desktop entry). No
// display name is set: the toolkit would append it to the title of every dialog.
void name_application();

// The label registry: each catalogue key with the widgets that show its text, keys in the
// order of their first registration, widgets in the order registered.
using LabelRegistry = std::vector<std::pair<std::string, std::vector<QWidget*>>>;

// The application's controller and its one window. Constructing it is the start-up; it
// lives for the whole run and is used on the UI thread only, except for `received`. It owns
// the window's parts (the pairing panel, the row of recent photos, the tray icon, the
// settings file) and wires them to each other and to the photo server.
class DesktopApp {
public:
    explicit DesktopApp(AppOptions options = {});
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // The window, which the controller owns and `quit` alone destroys; null once it is gone.
    MainWindow* root() const { return root_.data(); }
    // The window's own rows and the pairing panel's.
    const MainWidgets& ui() const { return ui_; }
    PairingPanel& pairing() { return *pairing_; }
    const PairingPanel& pairing() const { return *pairing_; }
    const std::string& token() const { return token_; }
    const std::string& lang() const { return lang_; }
    const LabelRegistry& labels() const { return labels_; }
    // The photo server; null when none runs.
    PhotoServer* server() const { return server_->server(); }
    // The port the server listens on; 0 when no server runs.
    std::uint16_t server_port() const;
    // The tray icon; null while there is none.
    QSystemTrayIcon* tray() const;
    // The auto-paste choice as the handler threads read it.
    bool auto_paste() const { return arrivals_->auto_paste.load(); }
    void set_auto_paste(bool on) { arrivals_->auto_paste = on; }
    // The photo-received events not yet taken by the poll.
    EventQueue& events() { return arrivals_->events; }
    // What stands for the QR code while no server listens, with its button to try again.
    ReceivingNotice* receiving_notice() const { return notice_; }
    // The line under the folder entry.
    FolderCheck& folder_check() { return *folder_check_; }

    // Language and the window's height.
    void apply_language();
    void update_language();
    // Fits the window's height to its rows without moving it: where the room below its top
    // is less than that, the window takes the room there is and its rows scroll.
    void fit_window();
    // The fit of the start, and of a new frame or screen: the window takes at most the
    // screen's height and is moved up where it would reach below the screen's bottom.
    void place_window();
    // The height the window may take on its screen, below the window manager's frame.
    int room_height() const;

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

private:
    template <class W>
    W* label(W* widget, const std::string& key) {
        register_label(widget, key);
        return widget;
    }
    void register_label(QWidget* widget, const std::string& key);
    void build_layout(const QString& folder_text, bool auto_on, bool autostart_on,
                      bool shortcut_on);
    void start_server();
    // The button on the "not receiving" notice: the server's start once more, and on
    // success everything that follows a start (the QR code back, the tray).
    void retry_server();
    void server_started();
    void show_failure(const char* title_key, const QString& sentence, const QString& detail);
    void tear_down();
    void shortcut_failed(const std::exception& failure);
    void photo_arrived(const PhotoEvent& event);
    void keep_on_screen();
    // The height the rows and the pinned lines ask for at the window's width.
    int wanted_height();
    void mark_focus();
    QString text(const char* key) const;
    std::filesystem::path folder_path() const;

    AppOptions options_;
    // Shared with the handler threads and the row's copies.
    const std::shared_ptr<Arrivals> arrivals_;
    // First of the parts: it puts an earlier version's settings in place.
    SettingsStore settings_;
    // Writes the icon file on a first start while the application runs.
    std::unique_ptr<WindowIconJob> window_icon_job_;
    // The controller owns the window; `tear_down` alone destroys it.
    QPointer<MainWindow> root_;
    MainWidgets ui_;
    std::string token_;
    std::string lang_;
    LabelRegistry labels_;
    std::unique_ptr<PairingPanel> pairing_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<ServerRunner> server_;
    std::unique_ptr<StatusLine> status_;
    std::unique_ptr<FolderCheck> folder_check_;
    ReceivingNotice* notice_ = nullptr;
    QTimer* poll_timer_ = nullptr;
};

}  // namespace zantrel
