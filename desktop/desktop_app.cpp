#include "desktop/desktop_app.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <system_error>

#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/accessibility.hpp"
#include "desktop/focus_style.hpp"
#include "desktop/heif_preload.hpp"
#include "desktop/open_path.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/ipv4.hpp"
#include "desktop/platform/paste.hpp"
#include "desktop/platform/process.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/settings.hpp"
#include "desktop/ui_guard.hpp"
#include "desktop/window_icon.hpp"
#include "lang/lang.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel {

namespace {

// The work of `received`, on the state the handler threads share with the controller.
bool receive_photo(Arrivals& arrivals, const std::filesystem::path& path) {
    bool pasted = false;
    {
        MutexLock lock(arrivals.paste_lock);
        if (arrivals.auto_paste.load()) {
            // Whatever a paste throws (a photo beyond the memory at hand, a thread that can't
            // start) leaves the photo stored and answered: it was not pasted, and the window
            // must still hear of it.
            try {
                pasted = arrivals.paste(path, arrivals.owner_hwnd);
            } catch (const std::exception&) {
                pasted = false;
            }
        }
    }
    arrivals.events.put({path_text(path.filename()), pasted, path});
    return pasted;
}

}  // namespace

void name_application() {
    // The id is also the name the user reads (APP_NAME), so the title of the main window
    // needs no display name either.
    QApplication::setApplicationName(qs(APP_ID));
    QApplication::setDesktopFileName(qs(APP_ID));
}

void end_pool_threads() {
    QThreadPool::globalInstance()->waitForDone(static_cast<int>(THREAD_END_LIMIT.count()));
}

DesktopApp::DesktopApp(AppOptions options) : options_(std::move(options)) {
    copy_pool_.setMaxThreadCount(1);
    if (!options_.open_path) options_.open_path = zantrel::open_path;
    arrivals_->paste = options_.paste
                           ? options_.paste
                           : [](const std::filesystem::path& path, std::uintptr_t owner) {
                                 return paste_image(path, owner);
                             };
    arrivals_->copy = options_.copy ? options_.copy
                                    : [](const std::filesystem::path& path, std::uintptr_t owner) {
                                          return copy_image(path, owner);
                                      };

    // Earlier versions' folders move into place before anything can create APP_DIR.
    migrate_settings();
    // The icon is drawn or read on another thread while the window is built; the window gets
    // it before it is shown.
    window_icon_job_ = std::make_unique<WindowIconJob>();

    root = new MainWindow;
    arrivals_->owner_hwnd = static_cast<std::uintptr_t>(root->winId());
    root->setWindowTitle(qs(APP_NAME));
    root->resize(WINDOW_WIDTH, WINDOW_START_HEIGHT);
    root->setFixedSize(WINDOW_WIDTH, WINDOW_START_HEIGHT);

    const Settings loaded = load_settings();
    token = loaded.token;
    const QString folder_text = qs(loaded.folder);
    const QString address_text = qs(local_ip());
    lang = loaded.lang;
    set_auto_paste(loaded.auto_paste);
    const bool autostart_on = !read_autostart().empty();
    const bool shortcut_on = has_desktop_shortcut();
    install_accessibility();
    build_layout(folder_text, address_text, loaded.auto_paste, autostart_on, shortcut_on);
    attach_address_list();
    mark_focus();

    // Installed after the initial texts, so the start itself triggers neither watch.
    QObject::connect(ui.address, &QLineEdit::textChanged, root,
                     guarded([this] { schedule_pairing(); }));
    QObject::connect(ui.folder, &QLineEdit::textChanged, root,
                     guarded([this] { update_folder(); }));

    show_pairing();
    apply_language();
    // A missing window icon never stops the start.
    if (const QIcon icon = window_icon_job_->take(); !icon.isNull()) root->setWindowIcon(icon);
    // Shown before the fit: fonts and styles are settled once the window is on screen, and
    // an error box at the server's start then has the window behind it.
    root->show();
    fit_window();
    root->on_close = guarded([this] { hide(); });
    // A new screen, or the frame that the window manager put around the window, changes the
    // room for the window's height.
    root->on_room_changed = guarded([this] {
        // Another screen may also have another scale: the QR code is drawn for its pixels.
        if (!qr_image.isNull() && qr_image.devicePixelRatio() != ui.qr->devicePixelRatioF())
            show_pairing();
        fit_window();
    });
    root->on_quit = guarded([this] { quit(); });
    // Where the display can't be asked which window is in front, the paste learns it here.
    note_own_window_active(QGuiApplication::applicationState() == Qt::ApplicationActive);
    QObject::connect(
        qApp, &QGuiApplication::applicationStateChanged, root,
        [](Qt::ApplicationState state) { note_own_window_active(state == Qt::ApplicationActive); });

    poll_timer_ = new QTimer(root);
    poll_timer_->setSingleShot(true);
    QObject::connect(poll_timer_, &QTimer::timeout, root, guarded([this] { read_events(); }));
    poll_timer_->start(EVENT_POLL_MS);

    start_server();
}

DesktopApp::~DesktopApp() {
    tear_down();
    // Nothing of the window may outlive the controller its handlers call into.
    if (root) QCoreApplication::sendPostedEvents(root, QEvent::DeferredDelete);
}

void DesktopApp::start_server() {
    // The accepted formats are complete before any server exists.
    finish_heif_preload();
    const std::uint16_t port = options_.port.value_or(PORT);
    try {
        std::shared_ptr<Arrivals> shared = arrivals_;
        server = std::make_unique<PhotoServer>(
            "0.0.0.0", port, folder_path(), token,
            [shared](const std::filesystem::path& path) { return receive_photo(*shared, path); },
            [shared](const std::string& peer) { shared->openings.put({peer}); });
    } catch (const OsError& failure) {
        const std::string port_text = std::to_string(port);
        std::string detail = fill(tr(lang, "port_busy_detail"), "{port}", port_text);
        detail = fill(std::move(detail), "{detail}", failure.what());
        options_.dialogs.error(root, text("error_server"), qs(detail));
        set_status(qs(fill(tr(lang, "port_busy"), "{port}", port_text)));
        save_settings_at_start();
        return;
    }
    server_thread_ = std::thread([server = server.get()] { server->serve_forever(); });
    set_status(text("waiting"));
    start_tray();
    save_settings_at_start();
}

void DesktopApp::save_settings_at_start() {
    try {
        save_settings();
    } catch (const OsError&) {
        // The values stay in force for this run; the next change of one writes them again.
    }
}

void DesktopApp::stop_server() {
    if (!server || !server_thread_.joinable()) return;
    server->shutdown();
    if (server_thread_.joinable()) server_thread_.join();
    server->server_close();
    // An upload still arriving ends here, without its reply; one being pasted has its
    // paste finished first, within the limit.
    server->end_connections(THREAD_END_LIMIT);
}

std::uint16_t DesktopApp::server_port() const {
    return server ? server->port() : 0;
}

QString DesktopApp::text(const char* key) const {
    return qs(tr(lang, key));
}

std::filesystem::path DesktopApp::folder_path() const {
    return path_from_qstring(ui.folder->text());
}

void DesktopApp::save_settings() {
    write_settings(Settings{token, ui.folder->text().toStdString(), auto_paste(), lang});
}

void DesktopApp::register_label(QWidget* widget, const std::string& key) {
    for (auto& [registered, widgets] : labels) {
        if (registered == key) {
            widgets.push_back(widget);
            return;
        }
    }
    labels.push_back({key, {widget}});
}

void DesktopApp::apply_language() {
    for (const auto& [key, widgets] : labels) {
        const QString value = qs(tr(lang, key));
        for (QWidget* widget : widgets) {
            if (auto* label_widget = qobject_cast<QLabel*>(widget)) {
                label_widget->setText(value);
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                button->setText(value);
            }
        }
    }
    relabel_arrivals();
    relabel_address_list();
    relabel_for_screen_readers();
    if (public_network_) ui.public_network->setText(qs(tr(lang, "public_network")));
    if (tray) restart_tray();
}

void DesktopApp::update_language() {
    const QString picked = ui.language_box->currentText();
    std::string code = "vi";
    for (const auto& [language_code, name] : LANGUAGE_NAMES) {
        if (qs(name) == picked) {
            code = language_code;
            break;
        }
    }
    lang = code;
    apply_language();
    fit_window();
    save_settings();
}

int DesktopApp::room_height() const {
    const QScreen* screen = root->screen();
    if (screen == nullptr) return QWIDGETSIZE_MAX;
    // The window manager's frame (title bar, borders) takes its share of the screen too.
    const int frame = std::max(0, root->frameGeometry().height() - root->geometry().height());
    return screen->availableGeometry().height() - frame;
}

void DesktopApp::fit_window() {
    // Pending layout work first, so the height asked for follows the new texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ui.rows->set_scrolled(false, WINDOW_PADDING);
    // The rows' own layout first: the window's asks it for their height, and keeps that
    // height until the area says it has changed.
    QLayout* rows = ui.rows->widget()->layout();
    rows->invalidate();
    rows->activate();
    ui.rows->updateGeometry();
    QLayout* layout = root->layout();
    layout->invalidate();
    layout->activate();
    const int wanted = layout->totalHeightForWidth(WINDOW_WIDTH);
    const int room = room_height();
    if (wanted <= room) {
        root->setFixedSize(WINDOW_WIDTH, wanted);
    } else {
        // A screen too short for every row: the window takes the height there is and its
        // rows scroll, the scroll bar in the right-hand padding.
        const int bar = ui.rows->verticalScrollBar()->sizeHint().width();
        ui.rows->set_scrolled(true, std::max(0, WINDOW_PADDING - bar));
        root->setFixedSize(WINDOW_WIDTH, room);
    }
    keep_on_screen();
}

void DesktopApp::keep_on_screen() {
    const QScreen* screen = root->screen();
    if (screen == nullptr || !root->isVisible()) return;
    const QRect room = screen->availableGeometry();
    const QRect frame = root->frameGeometry();
    QPoint at = frame.topLeft();
    if (frame.bottom() > room.bottom()) at.setY(room.bottom() - frame.height() + 1);
    if (at.y() < room.top()) at.setY(room.top());
    if (at != frame.topLeft()) root->move(at);
}

void DesktopApp::mark_focus() {
    // The theme's focus mark on a check box is too faint to find; the buttons and boxes of the
    // window draw a clearer one. The window owns the style.
    auto* style = new FocusMarkStyle;
    style->setParent(root);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) button->setStyle(style);
    // The address list's button takes the keyboard focus right after the address itself.
    if (auto* open = ui.address->findChild<QToolButton*>()) {
        open->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(ui.address, open);
    }
}

void DesktopApp::set_status(const QString& line) {
    ui.status->setText(line);
    announce(ui.status);
}

void DesktopApp::relabel_for_screen_readers() {
    ui.qr->setAccessibleName(text("qr_name"));
    ui.language_box->setAccessibleName(text("language"));
    if (auto* open = ui.address->findChild<QToolButton*>())
        open->setAccessibleName(text("address_list"));
}

void DesktopApp::choose_folder() {
    const FolderChoice choice{text("pick_folder"),    ui.folder->text(),    text("chooser_look_in"),
                              text("chooser_folder"), text("chooser_type"), text("chooser_accept"),
                              text("cancel")};
    const auto picked = options_.dialogs.choose_directory(root, choice);
    // The chooser answers with forward slashes on every system; the field shows the path
    // as the system writes it (backslashes on Windows), as the settings then store it.
    if (picked) ui.folder->setText(QDir::toNativeSeparators(*picked));
}

void DesktopApp::open_folder() {
    // An empty folder text names the current directory, as it does for the server.
    std::filesystem::path path = folder_path();
    if (path.empty()) path = ".";
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw OsError(error.message());
    options_.open_path(path);
}

void DesktopApp::update_folder() {
    if (server) server->set_folder(folder_path());
    save_settings();
}

void DesktopApp::update_auto() {
    set_auto_paste(ui.auto_box->isChecked());
    save_settings();
}

void DesktopApp::update_autostart() {
    try {
        set_autostart(ui.autostart->isChecked());
    } catch (const OsError& failure) {
        ui.autostart->setChecked(false);
        options_.dialogs.error(root, text("error_autostart"), qs(failure.what()));
    }
}

void DesktopApp::update_shortcut() {
    try {
        if (ui.desktop_link->isChecked()) {
            create_desktop_shortcut();
        } else {
            remove_desktop_shortcut();
        }
    } catch (const ChildProcessError& failure) {
        shortcut_failed(failure);
    } catch (const OsError& failure) {
        shortcut_failed(failure);
    }
}

void DesktopApp::shortcut_failed(const std::exception& failure) {
    // The box shows whether the shortcut file exists now, whichever way it was turned.
    ui.desktop_link->setChecked(has_desktop_shortcut());
    options_.dialogs.error(root, text("error_shortcut"), qs(shortcut_failure_text(failure)));
}

bool DesktopApp::received(const std::filesystem::path& path) {
    return receive_photo(*arrivals_, path);
}

void DesktopApp::read_events() {
    // Openings first: a photo taken in the same poll came from a page opened before it.
    while (auto opened = arrivals_->openings.take()) show_opened(opened->peer);
    while (auto event = events().take()) {
        const char* key = event->pasted ? "saved_paste" : "saved_plain";
        set_status(qs(fill(tr(lang, key), "{name}", event->name)));
        photo_arrived(*event);
    }
    if (poll_timer_) poll_timer_->start(EVENT_POLL_MS);
}

void DesktopApp::hide() {
    // Without a tray to bring it back from, as now (none yet, or its host has gone), a
    // hidden window could never be reached again: closing quits.
    if (!tray || !QSystemTrayIcon::isSystemTrayAvailable()) {
        quit();
        return;
    }
    root->hide();
    tray->showMessage(qs(APP_NAME), text("hidden_hint"));
}

void DesktopApp::restore() {
    root->show();
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->raise();
    root->activateWindow();
}

void DesktopApp::quit() {
    tear_down();
    QCoreApplication::quit();
}

void DesktopApp::tear_down() {
    stop_server();
    if (tray) {
        tray->hide();
        tray.reset();
        tray_menu_.reset();
    }
    if (root) {
        // Quitting can run inside one of the window's own handlers (its close request, a
        // posted tray action), so the window is deleted from the event loop, never in place.
        // It is hidden first so that it leaves the screen now, not when the loop gets there.
        root->hide();
        root->deleteLater();
    }
}

}  // namespace zantrel
