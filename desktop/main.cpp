// The program: one controller for the whole run, then the toolkit's main loop.
#include <QApplication>

#include "desktop/desktop_app.hpp"
#include "desktop/heif_preload.hpp"
#include "receiver/open_file_limit.hpp"

namespace {

// The program logs nothing: the image readers' warnings about damaged uploads and every
// other toolkit message are dropped instead of reaching the standard error stream.
void drop_message(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(drop_message);
    // Every connection to the photo server holds a descriptor.
    zantrel::raise_open_file_limit();
    QApplication app(argc, argv);
    zantrel::name_application();
    // Hiding the window to the tray must not end the run; only quitting does.
    QApplication::setQuitOnLastWindowClosed(false);
    // HEIF support loads while the window is built; the server waits for it.
    const zantrel::HeifPreload heif_preload;
    zantrel::DesktopApp desktop_app;
    return QApplication::exec();
}
