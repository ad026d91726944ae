#pragma once

#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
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

#include "base/thread_annotations.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/events.hpp"
#include "desktop/main_widgets.hpp"
#include "desktop/network_category.hpp"
#include "desktop/window.hpp"

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QVBoxLayout;

namespace zantrel {

class PhotoServer;
class WindowIconJob;

// The window's fixed width and its height before the first fit, in pixels.
inline constexpr int WINDOW_WIDTH = 460;
inline constexpr int WINDOW_START_HEIGHT = 700;
// The space between the window's edges and its rows, in pixels.
inline constexpr int WINDOW_PADDING = 24;
// The photo-event poll and the debounce of address edits, in milliseconds.
inline constexpr int EVENT_POLL_MS = 100;
inline constexpr int PAIRING_DELAY_MS = 250;
// How long the line that names the phone which opened the page stays, in milliseconds.
inline constexpr int OPENED_LINE_MS = 120'000;
// At the end of the run, how long the threads still at work (connections, Qt's pools) are
// waited for, each kind in turn. A thread still running when a MinGW program ends can leave
// the exit stuck for good in the runtime's clean-up (seen under Wine), so none is left to it.
inline constexpr std::chrono::milliseconds THREAD_END_LIMIT{3000};

// Pastes a stored photo into the active window, naming the owner window; true when pasted.
using PasteFunction = std::function<bool(const std::filesystem::path&, std::uintptr_t owner)>;

// What the program fixes and tests replace: the port (0 picks a free one), the dialogs,
// the file manager, the paste, the copy of a recent photo and how long the opened line stays.
struct AppOptions {
    std::optional<std::uint16_t> port;  // empty: the application's port
    Dialogs dialogs = native_dialogs();
    std::function<void(const std::filesystem::path&)> open_path;  // empty: the file manager
    PasteFunction paste;                                          // empty: the real paste
    PasteFunction copy;  // empty: the real copy to the clipboard, without a keystroke
    int opened_line_ms = OPENED_LINE_MS;
    // How Windows classes the network of an address; empty: the Network List Manager.
    std::function<NetworkCategory(const std::string& address)> network_category;
};

// Waits (THREAD_END_LIMIT) for the threads of Qt's shared pool, busy or idle, to end; for
// the end of the program, once the controller is gone.
void end_pool_threads();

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
    PageOpenedQueue openings;
    std::uintptr_t owner_hwnd GUARDED_BY(paste_lock) = 0;
    PasteFunction paste GUARDED_BY(paste_lock);
    PasteFunction copy GUARDED_BY(paste_lock);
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
    // Fits the window's height to its rows; where the screen leaves less room than that, the
    // window takes the room there is and its rows scroll.
    void fit_window();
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

    // The port the server listens on; 0 when no server runs.
    std::uint16_t server_port() const;

    // What the window shows of the phone and the photos beyond the status line: the line
    // under the link while a phone has the page open and the recent arrivals; and the list
    // of this computer's addresses that opens from the address field.
    void show_opened(const std::string& peer);
    void hide_opened();
    void photo_arrived(const PhotoEvent& event);
    void copy_again(const std::filesystem::path& path);
    void show_address_list();

    // Asks, off the UI thread, how Windows classes the network of the address in the field;
    // the line under the firewall hint shows while it is public. No answer shows nothing.
    void check_network();

    // The window. The controller owns it and `tear_down` alone destroys it; this pointer
    // turns null once it is gone.
    QPointer<MainWindow> root;
    MainWidgets ui;
    std::string token;
    std::string lang;
    std::unique_ptr<PhotoServer> server;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::vector<std::pair<std::string, std::vector<QWidget*>>> labels;
    QTimer* pairing_job = nullptr;
    QImage qr_image;

    // The auto-paste choice as the handler threads read it.
    bool auto_paste() const { return arrivals_->auto_paste.load(); }
    void set_auto_paste(bool on) { arrivals_->auto_paste = on; }
    // The photo-received events not yet taken by the poll.
    EventQueue& events() { return arrivals_->events; }

private:
    void register_label(QWidget* widget, const std::string& key);
    void build_layout(const QString& folder_text, const QString& address_text, bool auto_on,
                      bool autostart_on, bool shortcut_on);
    void start_server();
    void save_settings_at_start();
    void shortcut_failed(const std::exception& failure);
    void stop_server();
    void tear_down();
    void build_opened_line(QVBoxLayout* column);
    void build_recent_row(QVBoxLayout* column);
    void attach_address_list();
    void relabel_address_list();
    void relabel_arrivals();
    void relabel_for_screen_readers();
    void set_status(const QString& line);
    void keep_on_screen();
    void mark_focus();
    QString text(const char* key) const;
    std::filesystem::path folder_path() const;

    const std::shared_ptr<Arrivals> arrivals_ = std::make_shared<Arrivals>();
    AppOptions options_;
    std::thread server_thread_;
    QTimer* poll_timer_ = nullptr;
    QTimer* opened_timer_ = nullptr;
    std::string opened_peer_;
    // The latest network question; an older answer that arrives late is dropped.
    std::shared_ptr<std::atomic<unsigned>> network_question_ =
        std::make_shared<std::atomic<unsigned>>(0);
    bool public_network_ = false;
    std::unique_ptr<QMenu> tray_menu_;
    // Writes the icon file on a first start while the application runs.
    std::unique_ptr<WindowIconJob> window_icon_job_;
    // Copies from the recent photos, one at a time. Its destructor waits for a copy under
    // way, which holds only the shared arrivals and posts to the row through Qt's queue.
    QThreadPool copy_pool_;
};

}  // namespace zantrel
