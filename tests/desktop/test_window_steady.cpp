// The window as the user put it, under a real X server with a window manager and a panel
// that holds the tray, at 1280 × 800: nothing moves when a phone opens the page, a photo
// arrives or the address stops being one; the wheel over the language box scrolls the rows
// instead of changing the language; Ctrl+W closes as the close button does and Ctrl+Q quits
// as the tray's Quit does. Keys and the wheel go through the X server (xdotool).
#include <QCursor>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include "app_fixture.hpp"
#include "arrival_helpers.hpp"
#include "desktop/recent_row.hpp"
#include "receiver/socket.hpp"
#include "test_x_session.hpp"

namespace zantrel::testing {
namespace {

// Runs xdotool with `words` to its end while the event loop goes on; whether it succeeded.
bool xdotool(const QStringList& words) {
    QProcess tool;
    tool.start("xdotool", words);
    if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000)) {
        tool.kill();
        tool.waitForFinished(5000);
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

class WindowSteadyTest : public AppTest {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
        AppTest::SetUp();
    }

    // The controller with its window mapped, framed and placed by the window manager.
    DesktopApp& start_placed() {
        const auto photos = home_ / "Pictures" / "Zantrel";
        std::filesystem::create_directories(photos);
        write_all(settings_file(),
                  std::string(R"({"token": "q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", )") +
                      R"("folder": ")" + photos.string() + R"(", "auto": false, "lang": "en"})");
        DesktopApp& app = start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.root()));
        // The frame arrives after the window is mapped; the window is placed once it has.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return app.root()->frameGeometry().height() > app.root()->height(); }, 10000));
        // Placed when the frame stays where it is for a while.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QRect frame = app.root()->frameGeometry();
                QTest::qWait(300);
                return app.root()->frameGeometry() == frame;
            },
            10000));
        return app;
    }

    // Where the window and its controls are on the screen.
    static std::vector<QRect> where(DesktopApp& app) {
        std::vector<QRect> at{app.root()->frameGeometry()};
        for (QWidget* control : std::initializer_list<QWidget*>{
                 app.ui().language_box, app.pairing().link(), app.ui().folder, app.ui().auto_box,
                 app.ui().autostart, app.ui().desktop_link, app.pairing().address()})
            at.emplace_back(control->mapToGlobal(QPoint(0, 0)), control->size());
        for (QPushButton* button : app.root()->findChildren<QPushButton*>())
            at.emplace_back(button->mapToGlobal(QPoint(0, 0)), button->size());
        return at;
    }

    // Whether a line lies whole inside the window, without any scrolling.
    static bool in_view(DesktopApp& app, QWidget* line) {
        return line->isVisible() && app.root()->rect().contains(
                                        QRect(line->mapTo(app.root(), QPoint(0, 0)), line->size()));
    }
};

TEST_F(WindowSteadyTest, NothingMovesWhenLinesComeAndGoOrAPhotoArrives) {
    DesktopApp& app = start_placed();
    const std::vector<QRect> before = where(app);
    const QRect room = app.root()->screen()->availableGeometry();
    const auto settled = [&](const char* what) {
        QApplication::processEvents();
        // A move or a resize would come back from the window manager within this.
        QTest::qWait(500);
        EXPECT_EQ(where(app), before) << what;
        EXPECT_TRUE(room.contains(app.root()->frameGeometry())) << what;
    };

    app.pairing().show_opened("192.168.1.57");
    ASSERT_TRUE(app.pairing().opened()->isVisible());
    settled("the phone opened the page");

    const auto photo = home_ / "Pictures" / "Zantrel" / "IMG_200.jpg";
    write_all(photo, scene(200, false).toStdString());
    app.received(photo);
    app.read_events();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app.ui().recent->thumbnails().front()->pixmap().isNull(); }, 10000));
    settled("the first photo arrived");
    EXPECT_TRUE(in_view(app, app.ui().status));
    EXPECT_TRUE(in_view(app, app.ui().recent->thumbnails().front()));

    app.pairing().address()->setText("not an address");
    app.show_pairing();
    ASSERT_TRUE(app.pairing().qr_image().isNull());
    settled("the QR code went");
    app.pairing().address()->setText("192.168.1.23");
    app.show_pairing();
    settled("the QR code came back");

    // Two lines for the status line, a long name: the photos stay where they are too.
    const QPoint photo_at = app.ui().recent->mapToGlobal(QPoint(0, 0));
    app.received(home_ / ("IMG_" + std::string(60, 'W') + ".jpg"));
    app.read_events();
    settled("a long status line");
    EXPECT_EQ(app.ui().recent->mapToGlobal(QPoint(0, 0)), photo_at);
}

TEST_F(WindowSteadyTest, TheWheelOverTheLanguageBoxScrollsTheRowsInstead) {
    DesktopApp& app = start_placed();
    QScrollBar* bar = app.ui().rows->verticalScrollBar();
    // The focus elsewhere, as after a click in the folder entry.
    app.ui().folder->setFocus();
    const std::string settings = read_all(settings_file());
    const QPoint over = app.ui().language_box->mapToGlobal(app.ui().language_box->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::widgetAt(QCursor::pos()) == app.ui().language_box; }, 10000))
        << QCursor::pos().x() << "," << QCursor::pos().y() << " for " << over.x() << ","
        << over.y();
    QSignalSpy picks(app.ui().language_box, &QComboBox::activated);
    // Up would pick the entry above, English being the last; down scrolls the rows.
    ASSERT_TRUE(xdotool({"click", "4"}));
    for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(xdotool({"click", "5"}));
    // The X server delivers the turns in order: once the rows have scrolled, the box has had
    // its turn too.
    if (bar->maximum() > 0) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 10000));
    } else {
        QTest::qWait(500);
    }
    EXPECT_EQ(picks.count(), 0);
    EXPECT_EQ(app.lang(), "en");
    EXPECT_EQ(app.ui().language_box->currentIndex(), 1);
    EXPECT_EQ(read_all(settings_file()), settings);
}

TEST_F(WindowSteadyTest, CtrlWClosesAsTheCloseButtonAndCtrlQQuits) {
    DesktopApp& app = start_placed();
    const bool tray =
        QTest::qWaitFor([&] { return app.tray() != nullptr && app.tray()->isVisible(); }, 10000);
    const auto press = [&](const char* keys) {
        app.root()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(app.root()));
        // The focus in an entry, where typing goes: the keys are the window's all the same.
        app.ui().folder->setFocus();
        EXPECT_TRUE(xdotool({"key", "--clearmodifiers", keys}));
    };

    press("ctrl+w");
    // With the tray's icon, as the close button: hidden, still receiving.
    if (tray) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.root()->isVisible(); }, 10000));
        EXPECT_NE(app.server(), nullptr);
        app.restore();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root()));
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.root() == nullptr; }, 10000));
        GTEST_SKIP() << "no tray icon: closing quit, so Ctrl+Q has no window left to try";
    }

    const std::uint16_t port = app.server_port();
    press("ctrl+q");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return app.root() == nullptr;
        },
        10000));
    // The server's socket closed and the tray's icon gone, as after the tray's Quit.
    EXPECT_EQ(app.tray(), nullptr);
    EXPECT_NO_THROW(listen_tcp4("0.0.0.0", port));
}

}  // namespace
}  // namespace zantrel::testing

int main(int argc, char** argv) {
    return zantrel::testing::run_tests_on_desktop(argc, argv, "1280x800x24",
                                                  [] { zantrel::name_application(); });
}
