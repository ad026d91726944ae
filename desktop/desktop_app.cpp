#include "desktop/desktop_app.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

#include "base/path_text.hpp"
#include "desktop/accessibility.hpp"
#include "desktop/display_text.hpp"
#include "desktop/focus_style.hpp"
#include "desktop/open_path.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/ipv4.hpp"
#include "desktop/platform/paste.hpp"
#include "desktop/platform/paste_keys.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/recent_row.hpp"
#include "desktop/tray.hpp"
#include "desktop/ui_guard.hpp"
#include "desktop/window_icon.hpp"
#include "lang/lang.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel {

namespace {

PasteFunction real_paste() {
    return [](const std::filesystem::path& path, std::uintptr_t owner) {
        return paste_image(path, owner);
    };
}

CopyFunction real_copy() {
    return [](const std::filesystem::path& path, std::uintptr_t owner) {
        return copy_image(path, owner);
    };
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

DesktopApp::DesktopApp(AppOptions options)
    : options_(std::move(options)),
      arrivals_(std::make_shared<Arrivals>(options_.paste ? options_.paste : real_paste(),
                                           options_.copy ? options_.copy : real_copy())),
      settings_([this] {
          return Settings{token_, ui_.folder->text().toStdString(), auto_paste(), lang_};
      }),
      server_(server_for(options_.port.value_or(PORT), arrivals_)) {
    if (!options_.open_path) options_.open_path = zantrel::open_path;
    // The icon is drawn or read on another thread while the window is built; the window gets
    // it before it is shown. The settings store has put earlier versions' folders in place.
    window_icon_job_ = std::make_unique<WindowIconJob>();

    root_ = new MainWindow;
    arrivals_->set_owner(static_cast<std::uintptr_t>(root_->winId()));
    root_->setWindowTitle(qs(APP_NAME));
    root_->resize(WINDOW_WIDTH, WINDOW_START_HEIGHT);
    root_->setFixedSize(WINDOW_WIDTH, WINDOW_START_HEIGHT);

    const Settings loaded = settings_.load();
    token_ = loaded.token;
    const QString folder_text = qs(loaded.folder);
    const QString address_text = qs(local_ip());
    lang_ = loaded.lang;
    set_auto_paste(loaded.auto_paste);
    const bool autostart_on = !read_autostart().empty();
    const bool shortcut_on = has_desktop_shortcut();
    install_accessibility();
    pairing_ = std::make_unique<PairingPanel>(
        root_, address_text, options_.opened_line_ms, options_.network_category,
        PairingPanel::Hooks{[this](const char* key) { return text(key); },
                            [this] { return token_; }});
    ui_.recent = new RecentRow(arrivals_, options_.open_path);
    tray_ = std::make_unique<Tray>(
        root_, [this](const char* key) { return text(key); },
        Tray::Actions{[this] { restore(); }, [this] { open_folder(); }, [this] { quit(); }});
    folder_check_ =
        std::make_unique<FolderCheck>(root_, [this](const char* key) { return text(key); });
    build_layout(folder_text, loaded.auto_paste, autostart_on, shortcut_on);
    status_ =
        std::make_unique<StatusLine>(ui_.status, [this](const char* key) { return text(key); });
    notice_ = new ReceivingNotice(
        pairing_->qr(), pairing_->link(), [this](const char* key) { return text(key); },
        [this] { retry_server(); });
    mark_focus();

    // Installed after the initial texts, so the start itself triggers neither watch.
    QObject::connect(pairing_->address(), &QLineEdit::textChanged, root_,
                     guarded([this] { schedule_pairing(); }));
    QObject::connect(ui_.folder, &QLineEdit::textChanged, root_,
                     guarded([this] { update_folder(); }));

    show_pairing();
    folder_check_->check(folder_path());
    apply_language();
    // A missing window icon never stops the start.
    if (const QIcon icon = window_icon_job_->take(); !icon.isNull()) root_->setWindowIcon(icon);
    // Shown before the fit: fonts and styles are settled once the window is on screen, and
    // an error box at the server's start then has the window behind it.
    root_->show();
    place_window();
    root_->on_close = guarded([this] { hide(); });
    // A new screen, or the frame that the window manager put around the window, changes the
    // room for the window's height.
    root_->on_room_changed = guarded([this] {
        // Another screen may also have another scale: the QR code is drawn for its pixels.
        if (pairing_->drawn_for_another_scale()) show_pairing();
        place_window();
    });
    root_->on_quit = guarded([this] { quit(); });
    // Where the display can't be asked which window is in front, the paste learns it here.
    note_own_window_active(QGuiApplication::applicationState() == Qt::ApplicationActive);
    QObject::connect(
        qApp, &QGuiApplication::applicationStateChanged, root_,
        [](Qt::ApplicationState state) { note_own_window_active(state == Qt::ApplicationActive); });

    // A consent dialog for the keystroke comes now rather than over the first photo's window.
    prepare_paste_keystroke(loaded.auto_paste);

    poll_timer_ = new QTimer(root_);
    poll_timer_->setSingleShot(true);
    QObject::connect(poll_timer_, &QTimer::timeout, root_, guarded([this] { read_events(); }));
    poll_timer_->start(EVENT_POLL_MS);

    start_server();
}

DesktopApp::~DesktopApp() {
    tear_down();
    // Nothing of the window may outlive the controller its handlers call into.
    if (root_) QCoreApplication::sendPostedEvents(root_, QEvent::DeferredDelete);
}

QSystemTrayIcon* DesktopApp::tray() const {
    return tray_->icon();
}

QString DesktopApp::text(const char* key) const {
    return qs(tr(lang_, key));
}

std::filesystem::path DesktopApp::folder_path() const {
    return path_from_qstring(ui_.folder->text());
}

void DesktopApp::save_settings() {
    settings_.save();
}

void DesktopApp::register_label(QWidget* widget, const std::string& key) {
    for (auto& [registered, widgets] : labels_) {
        if (registered == key) {
            widgets.push_back(widget);
            return;
        }
    }
    labels_.push_back({key, {widget}});
}

void DesktopApp::apply_language() {
    for (const auto& [key, widgets] : labels_) {
        const QString value = text(key.c_str());
        for (QWidget* widget : widgets) {
            if (auto* label_widget = qobject_cast<QLabel*>(widget)) {
                set_label_text(label_widget, value);
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                button->setText(value);
            }
        }
    }
    pairing_->relabel();
    notice_->relabel();
    folder_check_->relabel();
    ui_.recent->set_texts(
        {text("recent_tip"), text("copied"), text("copy_photo"), text("open_photo")});
    ui_.recent->setAccessibleName(text("recent_name"));
    ui_.language_box->setAccessibleName(text("language"));
    if (tray()) restart_tray();
}

void DesktopApp::update_language() {
    const QString picked = ui_.language_box->currentText();
    std::string code = "vi";
    for (const auto& [language_code, name] : LANGUAGE_NAMES) {
        if (qs(name) == picked) {
            code = language_code;
            break;
        }
    }
    lang_ = code;
    apply_language();
    fit_window();
    save_settings();
}

void DesktopApp::mark_focus() {
    // The theme's focus mark on a check box is too faint to find; the buttons and boxes of the
    // window draw a clearer one. The window owns the style.
    auto* style = new FocusMarkStyle;
    style->setParent(root_);
    for (QAbstractButton* button : root_->findChildren<QAbstractButton*>()) button->setStyle(style);
    // The address list's button takes the keyboard focus right after the address itself.
    if (QWidget* open = pairing_->address_list_button()) {
        open->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(pairing_->address(), open);
    }
}

bool DesktopApp::received(const std::filesystem::path& path) {
    return arrivals_->receive(path).pasted();
}

void DesktopApp::read_events() {
    // Openings first: a photo taken in the same poll came from a page opened before it.
    while (auto opened = arrivals_->openings.take()) pairing_->show_opened(opened->peer);
    while (auto event = events().take()) {
        status_->show_photo(*event);
        photo_arrived(*event);
    }
    // Last: a photo that failed after one that was stored is the news.
    while (auto failed = arrivals_->save_failures.take()) status_->show_save_failed(*failed);
    if (poll_timer_) poll_timer_->start(EVENT_POLL_MS);
}

void DesktopApp::photo_arrived(const PhotoEvent& event) {
    // The phone has done what the line was there to confirm.
    pairing_->hide_opened();
    // The row kept its room before the first photo: nothing grows or moves.
    ui_.recent->add(event.path);
}

void DesktopApp::schedule_pairing() {
    pairing_->schedule();
}

void DesktopApp::show_pairing() {
    pairing_->show();
}

void DesktopApp::reset_pairing() {
    const Question question{text("reset_title"), text("reset_body"), text("yes"), text("no")};
    if (!options_.dialogs.ask(root_, question)) return;
    token_ = new_token();
    if (server()) server()->set_token(token_);
    // The phone that had the page open holds the old link, which no longer works.
    pairing_->hide_opened();
    show_pairing();
    save_settings();
}

void DesktopApp::start_tray() {
    tray_->start();
}

void DesktopApp::restart_tray() {
    tray_->restart();
}

QImage DesktopApp::tray_image() const {
    return Tray::image();
}

std::unique_ptr<QMenu> DesktopApp::tray_menu() {
    return tray_->menu();
}

std::function<void()> DesktopApp::from_tray(std::function<void()> action) {
    return tray_->from_tray(std::move(action));
}

void DesktopApp::hide() {
    // Without a tray to bring it back from, a hidden window could never be reached again:
    // closing quits.
    if (!tray_->hide_window()) quit();
}

void DesktopApp::restore() {
    root_->show();
    root_->setWindowState(root_->windowState() & ~Qt::WindowMinimized);
    root_->raise();
    root_->activateWindow();
}

void DesktopApp::quit() {
    tear_down();
    QCoreApplication::quit();
}

void DesktopApp::tear_down() {
    server_->stop(THREAD_END_LIMIT);
    tray_->stop();
    if (root_) {
        // Quitting can run inside one of the window's own handlers (its close request, a
        // posted tray action), so the window is deleted from the event loop, never in place.
        // It is hidden first so that it leaves the screen now, not when the loop gets there.
        root_->hide();
        root_->deleteLater();
    }
}

}  // namespace zantrel
