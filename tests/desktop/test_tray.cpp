// The tray icon under a real X server with a real tray host.
#include <unistd.h>
#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app_fixture.hpp"
#include "base/failures.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/receiving_notice.hpp"
#include "lang/lang.hpp"
#include "private_network.hpp"
#include "receiver/photo_server.hpp"
#include "receiver/socket.hpp"
#include "test_x_session.hpp"

namespace zantrel::testing {
namespace {

// Separators become "-", so that one list comparison covers the texts, their order and the
// grouping.
QStringList menu_texts(const DesktopApp& app) {
    QStringList texts;
    for (const QAction* action : app.tray()->contextMenu()->actions())
        texts << (action->isSeparator() ? QString("-") : action->text());
    return texts;
}

// The positions matter to the tests below, which trigger the folder item as actions()[1] and quit
// as actions()[3]; the separator counts as actions()[2].
QStringList expected_menu(const char* code) {
    return {qs(tr(code, "tray_show")), qs(tr(code, "tray_folder")), "-", qs(tr(code, "tray_quit"))};
}

// Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the signal
// is sent by hand. This also allows picking the language that is already selected.
void pick_language(DesktopApp& app, int index) {
    app.ui().language_box->setCurrentIndex(index);
    emit app.ui().language_box->activated(index);
}

// The texts of the notification balloons that are on screen.
QStringList balloon_texts() {
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // QBalloonTip is a private class of Qt and can't be named in a cast, so it is recognised
        // by its class name.
        if (qstrcmp(widget->metaObject()->className(), "QBalloonTip") != 0 || !widget->isVisible())
            continue;
        for (const QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
    }
    return texts;
}

// The tray host takes in and drops icons in its own time, so the count is polled for up to 10
// seconds.
bool wait_for_embedded(std::size_t count) {
    return QTest::qWaitFor([count] { return embedded_tray_windows().size() == count; }, 10000);
}

// Ties each test to a working tray and waits at the end for the icon to leave, so that the next
// test does not count an icon of the previous one. A timeout in that wait is not itself a failure.
class TrayTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    }
    void TearDown() override {
        AppTest::TearDown();
        (void)wait_for_embedded(0);
    }
};

TEST_F(TrayTest, IconSitsInTheTrayWithItsTooltipAndMenu) {
    DesktopApp& app = start();
    ASSERT_NE(app.tray(), nullptr);
    EXPECT_TRUE(app.tray()->isVisible());
    EXPECT_EQ(app.tray()->toolTip(), qs(APP_NAME));
    EXPECT_FALSE(app.tray()->icon().isNull());
    EXPECT_EQ(menu_texts(app), expected_menu("vi"));
    EXPECT_EQ(app.tray()->contextMenu()->defaultAction(), app.tray()->contextMenu()->actions()[0]);
    EXPECT_TRUE(wait_for_embedded(1));
}

// A start on a busy port has no tray; once Try again starts the server, the tray is there as
// after a normal start, and closing hides the window instead of quitting.
TEST_F(TrayTest, TryAgainAfterABusyPortStartsTheTray) {
    auto holder = std::make_unique<Socket>(listen_tcp4("0.0.0.0", 0));
    DesktopApp& app = start(options(local_port(*holder)));
    EXPECT_EQ(app.tray(), nullptr);
    holder.reset();
    app.receiving_notice()->retry_button()->click();
    ASSERT_NE(app.server(), nullptr);
    ASSERT_NE(app.tray(), nullptr);
    EXPECT_TRUE(app.tray()->isVisible());
    EXPECT_TRUE(wait_for_embedded(1));
    app.root()->close();
    EXPECT_NE(app.root(), nullptr);
    EXPECT_TRUE(app.root()->isHidden());
}

TEST_F(TrayTest, CloseHidesToTheTrayAndTheIconBringsTheWindowBack) {
    DesktopApp& app = start();
    ASSERT_TRUE(wait_for_embedded(1));
    // Closing must hide the window but keep the window object, the tray icon and its single
    // embedded window. The first balloon explains this to the user, and it can appear late, hence
    // the wait.
    app.root()->close();  // the window manager's close request
    EXPECT_NE(app.root(), nullptr);
    EXPECT_FALSE(app.root()->isVisible());
    EXPECT_NE(app.tray(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return !balloon_texts().isEmpty(); }, 5000));
    const QStringList shown = balloon_texts();
    EXPECT_TRUE(shown.contains(qs(APP_NAME))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(qs(tr("vi", "hidden_hint")))) << shown.join('|').toStdString();
    EXPECT_EQ(embedded_tray_windows().size(), 1u);

    // Photos arriving while hidden update only the status line.
    app.received(home_ / "IMG_hidden.jpg");
    // The status text may change after received() returns, so it is polled. The window must still
    // be hidden afterwards.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return app.ui().status->text().contains("IMG_hidden.jpg"); }));
    EXPECT_FALSE(app.root()->isVisible());

    emit app.tray()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.root()->isVisible(); }, 5000));
}

TEST_F(TrayTest, FolderItemOpensTheFolderWithoutShowingTheWindow) {
    DesktopApp& app = start();
    // Neither "not" nor "yet" exists at this point; the menu item has to create the whole path
    // before opening it.
    const auto folder = home_ / "not" / "yet";
    app.ui().folder->setText(path_to_qstring(folder));
    app.hide();
    app.tray()->contextMenu()->actions()[1]->trigger();
    EXPECT_TRUE(rec_.opened.empty());  // posted to the UI thread, not run in place
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec_.opened.empty(); }, 5000));
    EXPECT_EQ(rec_.opened[0], folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(app.root()->isVisible());
}

TEST_F(TrayTest, EveryLanguagePickReplacesTheIcon) {
    DesktopApp& app = start();
    ASSERT_TRUE(wait_for_embedded(1));
    std::string embedded = embedded_tray_windows().front();
    // English is picked twice in a row to show that a repeated pick replaces the icon as well.
    for (const auto& [index, code] : {std::pair{1, "en"}, std::pair{1, "en"}, std::pair{0, "vi"}}) {
        // A QPointer turns null when its object is destroyed. Comparing plain addresses would
        // prove nothing, as a new icon may get the old one's address.
        const QPointer<QSystemTrayIcon> old = app.tray();
        pick_language(app, index);
        EXPECT_TRUE(old.isNull());
        ASSERT_NE(app.tray(), nullptr);
        EXPECT_TRUE(app.tray()->isVisible());
        EXPECT_EQ(app.tray()->toolTip(), qs(APP_NAME));
        EXPECT_EQ(menu_texts(app), expected_menu(code));
        // For a moment the host can hold no icon, both, or still the old one. The wait ends with
        // exactly one window whose id differs from the last one seen.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto now = embedded_tray_windows();
                return now.size() == 1 && now.front() != embedded;
            },
            10000));
        embedded = embedded_tray_windows().front();
    }
}

TEST_F(TrayTest, QuitFromTheTrayEndsTheMainLoop) {
    DesktopApp& app = start();
    // Read beforehand, because the application is gone by the time the port is tried again.
    const std::uint16_t port = app.server_port();
    ASSERT_TRUE(wait_for_embedded(1));
    // Triggered before exec() runs, so the quit request has to wait in the event queue; Qt ignores
    // a quit() made while no loop is running.
    app.tray()->contextMenu()->actions()[3]->trigger();
    // Ends a loop that would not stop, with code 7, so that the test fails at the next check and
    // does not hang.
    QTimer::singleShot(15000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
    // Objects given to deleteLater() are still waiting once the loop has ended; this delivers
    // those deletions before the pointers are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.root(), nullptr);
    EXPECT_EQ(app.tray(), nullptr);
    // Listening on the same port succeeds when the server has let go of it.
    EXPECT_NO_THROW(listen_tcp4("0.0.0.0", port));
    EXPECT_TRUE(wait_for_embedded(0));
}

// Pictures of the window for the documentation, written only when ZANTREL_SCREENSHOTS names
// the folder to write them to.
TEST_F(AppTest, WindowScreenshots) {
    const QString target = qEnvironmentVariable("ZANTREL_SCREENSHOTS");
    if (target.isEmpty()) GTEST_SKIP() << "set ZANTREL_SCREENSHOTS to write the screenshots";
    for (const char* code : {"vi", "en"}) {
        // Fixed settings, and a fixed address below, keep the pictures free of values from the
        // machine they are made on.
        write_all(settings_file(),
                  std::string(R"({"token": "q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", )") +
                      R"("folder": "/home/minh/Pictures/Zantrel", "auto": true, )" +
                      R"("lang": ")" + code + R"("})");
        DesktopApp& app = start();
        app.pairing().address()->setText("192.168.1.23");
        app.show_pairing();
        QApplication::processEvents();
        EXPECT_TRUE(app.root()->grab().save(target + "/window-" + code + ".png"));
        // The application must end before the next round writes other settings and starts it
        // again.
        app_.reset();
    }
}

// The program itself, from the build tree with a fresh home: it listens on the port,
// writes its four settings, stores an upload made with that token, and quits from its tray.
TEST_F(AppTest, ProgramStartsServesAndQuitsFromItsTray) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    try {
        // A trial run on the fixed port: if it is taken, the upload below could reach some other
        // program, so the test stops here with a clear message.
        listen_tcp4("0.0.0.0", PORT);
    } catch (const OsError&) {
        FAIL() << "port " << PORT
               << " is in use, and this test has no network of its own: " << no_private_network();
    }
    QProcess program;
    start_program(program, home_);
    ASSERT_TRUE(program.waitForStarted(10000));
    // The settings text is one object without a line break after it, so a closing brace at the end
    // shows that the file is there and complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_all(settings_file()).ends_with("}"); }, 30000));

    const QJsonObject settings =
        QJsonDocument::fromJson(QByteArray::fromStdString(read_all(settings_file()))).object();
    // QJsonObject::keys() returns the names sorted, which is why this order differs from the one
    // in the file.
    EXPECT_EQ(settings.keys(), (QStringList{"auto", "folder", "lang", "token"}));
    const std::string token = settings["token"].toString().toStdString();
    const auto folder = path_from_qstring(settings["folder"].toString());
    EXPECT_EQ(folder, home_ / "Pictures" / "Zantrel");

    // The title the window manager shows is the application's name alone, with nothing
    // appended by the toolkit.
    const QStringList titles = visible_window_names(program.processId());
    EXPECT_TRUE(titles.contains(qs(APP_NAME))) << titles.join('|').toStdString();

    const std::string reply = upload_photo(PORT, token);
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 200")) << reply;
    EXPECT_NE(reply.find("\"saved\": true"), std::string::npos) << reply;
    // Counts the files with the photo prefix, so one upload must leave exactly one of them and
    // anything else in the folder is ignored.
    std::size_t stored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        stored += entry.path().filename().string().starts_with("IMG_") ? 1 : 0;
    EXPECT_EQ(stored, 1u);

    // The tray's menu, opened with the mouse; Up wraps to its last item, quit.
    ASSERT_TRUE(wait_for_embedded(1));
    // The click can come to nothing, so it is tried up to three times. The loop ends early once
    // the program has stopped.
    for (int attempt = 0; attempt < 3 && program.state() != QProcess::NotRunning; ++attempt) {
        const std::string icon = embedded_tray_windows().front();
        // Taken before the click, so that the menu can be told apart as a window that was not
        // there yet.
        const QStringList before = visible_windows(program.processId());
        // Button 3 is the right one, pressed 5 pixels inside the icon's corner.
        run_quietly({"xdotool", "mousemove", "--window", icon, "5", "5", "click", "3"});
        // The keys go to the menu once its window is mapped.
        const bool menu_shown = QTest::qWaitFor(
            [&] {
                const QStringList now = visible_windows(program.processId());
                return std::any_of(now.begin(), now.end(),
                                   [&](const QString& w) { return !before.contains(w); });
            },
            5000);
        // Without a menu the keys would go to whatever has the focus, so none are sent and the
        // click is repeated.
        if (!menu_shown) continue;
        run_quietly({"xdotool", "key", "Up", "Return"});
        program.waitForFinished(5000);
    }
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace zantrel::testing

// Sets up the surroundings in a fixed order: network, environment and X server must all be in
// place before QApplication is made, since it connects to the display in its constructor.
int main(int argc, char** argv) {
    zantrel::testing::relax_strict_string_checks(argv);
    // Before any thread starts: the program under test listens on the application's fixed port.
    zantrel::testing::enter_private_network();
    // Qt's tray falls back to the X11 tray protocol without a session bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Declared before the QApplication and so destroyed after it, which keeps the display alive
    // until Qt has closed its connection.
    zantrel::testing::XSession x;
    if (!x.running()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    // Must be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // Tests close and hide the window while the application lives on in the tray; by default Qt
    // would end the main loop with the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    (void)QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit code, so a failed test gives a value other than 0.
    return RUN_ALL_TESTS();
}
