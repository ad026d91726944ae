// The program: one controller for the whole run, then the toolkit's main loop.
#include <QApplication>

#include "desktop/desktop_app.hpp"
#include "desktop/heif_preload.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"

namespace {

// The program logs nothing: the image readers' warnings about damaged uploads and every
// other toolkit message are dropped instead of reaching the standard error stream.
void drop_message(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(drop_message);
    QApplication app(argc, argv);
    // The id names the application to the desktop (tray icon, notifications); the name is
    // what the user reads.
    QApplication::setApplicationName(zantrel::qs(zantrel::APP_ID));
    QApplication::setApplicationDisplayName(zantrel::qs(zantrel::APP_NAME));
    QApplication::setDesktopFileName(zantrel::qs(zantrel::APP_ID));
    // Hiding the window to the tray must not end the run; only quitting does.
    QApplication::setQuitOnLastWindowClosed(false);
    // HEIF support loads while the window is built; the server waits for it.
    const zantrel::HeifPreload heif_preload;
    zantrel::DesktopApp desktop_app;
    return QApplication::exec();
}
