// The main of the desktop tests that need a real X server: a private Xvfb with a tray host,
// the xcb platform, and the session type the paste tools choose X11 for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "test_x_session.hpp"

int main(int argc, char** argv) {
    zantrel::testing::relax_strict_string_checks(argv);
    // Qt's tray falls back to the X11 tray protocol without a session bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_SESSION_TYPE", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    // A screen with room for the whole window with every row it can show; the window on
    // shorter screens is desktop_window_fit_tests's.
    zantrel::testing::XSession x(true, "1280x1024x24");
    if (!x.running()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    (void)QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
