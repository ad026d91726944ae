// GoogleTest with a QApplication on the offscreen platform: widgets without a display.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // A mount namespace of the tests' own, made while this is the only thread: the small
    // file systems that play a full or read-only disk are seen by nobody else and go with
    // the process. Where the system refuses, the tests that need them skip.
    if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    // A screen tall enough for every row of the window: the window is fitted to its rows
    // wherever the screen leaves room (the offscreen platform's own screen is 800 × 600).
    QTemporaryDir config_dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && config_dir.isValid()) {
        const QString config = config_dir.filePath("screens.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "tall", "x": 0, "y": 0, "width": 1920,
                           "height": 1440, "dpi": 96, "dpr": 1}]})");
            file.close();
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
