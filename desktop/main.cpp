// The program: one controller for the whole run, then the toolkit's main loop.
#include <QApplication>
#include <memory>

#include "desktop/desktop_app.hpp"
#include "desktop/heif_preload.hpp"
#include "desktop/platform/paste_keys.hpp"
#include "desktop/process_end.hpp"
#include "desktop/single_instance.hpp"
#include "receiver/open_file_limit.hpp"

namespace {

// The program logs nothing: the image readers' warnings about damaged uploads and every
// other toolkit message are dropped instead of reaching the standard error stream.
void drop_message(QtMsgType, const QMessageLogContext&, const QString&) {}

int run(int argc, char** argv) {
    qInstallMessageHandler(drop_message);
    // Every connection to the photo server holds a descriptor.
    zantrel::raise_open_file_limit();
    QApplication app(argc, argv);
    // A second start of the same user's hands over to the running copy and ends.
    const std::unique_ptr<zantrel::SingleInstance> instance = zantrel::SingleInstance::claim();
    if (!instance) return 0;
    zantrel::name_application();
    // Hiding the window to the tray must not end the run; only quitting does.
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        // HEIF support loads while the window is built; the server waits for it.
        const zantrel::HeifPreload heif_preload;
        zantrel::DesktopApp desktop_app;
        instance->listen([&desktop_app] { desktop_app.restore(); },
                         [&desktop_app] { desktop_app.quit(); });
        status = QApplication::exec();
    }
    // Every thread of ours has been joined by now; Qt's shared pool keeps its idle threads
    // for half a minute, and the program must not end with them.
    zantrel::end_pool_threads();
    // The desktop portal's thread talks D-Bus through Qt, which must not outlive the
    // application object.
    zantrel::end_paste_keystroke();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The toolkit is gone when run() returns: the window, the tray icon and the clipboard
    // have been handed back to the system, every thread of ours has ended.
    zantrel::end_process(run(argc, argv));
}
