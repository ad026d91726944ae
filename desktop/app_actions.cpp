// The controller's actions on the photo folder, start at sign-in and the desktop shortcut,
// and the error box that says what failed and what to do.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

#include "base/failures.hpp"
#include "desktop/desktop_app.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/paste_keys.hpp"
#include "desktop/platform/process.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/qt_text.hpp"

namespace zantrel {

void DesktopApp::choose_folder() {
    const FolderChoice choice{text("pick_folder"),    ui_.folder->text(),   text("chooser_look_in"),
                              text("chooser_folder"), text("chooser_type"), text("chooser_accept"),
                              text("cancel")};
    const auto picked = options_.dialogs.choose_directory(root_, choice);
    // The chooser answers with forward slashes on every system; the field shows the path
    // as the system writes it (backslashes on Windows), as the settings then store it.
    if (picked) ui_.folder->setText(QDir::toNativeSeparators(*picked));
}

void DesktopApp::open_folder() {
    const auto failure = open_photo_folder(folder_path(), options_.open_path);
    if (!failure) return;
    show_failure(
        "error_open",
        text(failure->key).replace(QStringLiteral("{folder}"), folder_display(folder_path())),
        failure->detail);
}

void DesktopApp::show_failure(const char* title_key, const QString& sentence,
                              const QString& detail) {
    // What failed and what to do, in the window's language; the system's own words below.
    const QString body = detail.isEmpty() ? sentence : sentence + '\n' + detail;
    options_.dialogs.error(root_, text(title_key), body);
}

void DesktopApp::update_folder() {
    if (server()) server()->set_folder(folder_path());
    folder_check_->schedule(folder_path());
    save_settings();
}

void DesktopApp::update_auto() {
    set_auto_paste(ui_.auto_box->isChecked());
    // Ticked: the desktop's consent dialog (GNOME) comes now, not over the next photo's window.
    prepare_paste_keystroke(ui_.auto_box->isChecked());
    save_settings();
}

void DesktopApp::update_autostart() {
    try {
        set_autostart(ui_.autostart->isChecked());
    } catch (const OsError& failure) {
        ui_.autostart->setChecked(false);
        show_failure("error_autostart", text("autostart_failed"), qs(failure.what()));
    }
}

void DesktopApp::update_shortcut() {
    try {
        if (ui_.desktop_link->isChecked()) {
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
    ui_.desktop_link->setChecked(has_desktop_shortcut());
    show_failure("error_shortcut", text("shortcut_failed"), qs(shortcut_failure_text(failure)));
}

}  // namespace zantrel
