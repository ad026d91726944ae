// The controller under a real X server whose tray host comes and goes: a tray that appears
// after the program, quitting from outside the window, and the titles of the dialogs.
#include <unistd.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <tuple>

#include "app_fixture.hpp"
#include "base/failures.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"
#include "private_network.hpp"
#include "receiver/photo_server.hpp"
#include "receiver/socket.hpp"
#include "test_x_session.hpp"

namespace zantrel::testing {
namespace {

XSession* session = nullptr;

bool tray_available(bool available) {
    return QTest::qWaitFor(
        [available] { return QSystemTrayIcon::isSystemTrayAvailable() == available; }, 10000);
}

bool wait_for_embedded(std::size_t count) {
    return QTest::qWaitFor([count] { return embedded_tray_windows().size() == count; }, 10000);
}

bool balloon_shown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qstrcmp(widget->metaObject()->className(), "QBalloonTip") == 0 && widget->isVisible())
            return true;
    return false;
}

// Whether the port is free again, that is the server's socket has been closed.
bool port_free(std::uint16_t port) {
    try {
        listen_tcp4("0.0.0.0", port);
        return true;
    } catch (const OsError&) {
        return false;
    }
}

// The name the X server holds for a window, as a window manager shows it.
QString x_window_name(WId window) {
    QProcess name;
    name.start("xdotool", {"getwindowname", QString::number(window)});
    name.waitForFinished(10000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

// Each test starts without a tray host and leaves none behind.
class LateTrayTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        session->stop_tray_host();
        ASSERT_TRUE(tray_available(false));
    }
    void TearDown() override {
        AppTest::TearDown();
        session->stop_tray_host();
        (void)tray_available(false);
    }
    void start_tray_host() {
        session->start_tray_host();
        ASSERT_TRUE(tray_available(true));
    }
};

TEST_F(LateTrayTest, TheIconAppearsOnceATrayDoesAndClosingThenHides) {
    DesktopApp& app = start();
    ASSERT_NE(app.tray(), nullptr);
    start_tray_host();
    EXPECT_TRUE(wait_for_embedded(1));

    app.root()->close();  // the window manager's close request
    EXPECT_NE(app.root(), nullptr);
    EXPECT_FALSE(app.root()->isVisible());
    EXPECT_NE(app.server_port(), 0);
    EXPECT_FALSE(port_free(app.server_port()));
    EXPECT_TRUE(QTest::qWaitFor([] { return balloon_shown(); }, 5000));
}

// Without a tray at the moment of closing, none to come back from: closing quits, also when
// a tray that was there has gone away.
TEST_F(LateTrayTest, ClosingQuitsWhenNoTrayIsThereAtThatMoment) {
    for (const bool tray_came_and_went : {false, true}) {
        DesktopApp& app = start();
        const std::uint16_t port = app.server_port();
        if (tray_came_and_went) {
            start_tray_host();
            ASSERT_TRUE(wait_for_embedded(1));
            session->stop_tray_host();
            ASSERT_TRUE(tray_available(false));
        }
        app.root()->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(app.root(), nullptr) << tray_came_and_went;
        EXPECT_EQ(app.tray(), nullptr) << tray_came_and_went;
        EXPECT_TRUE(port_free(port)) << tray_came_and_went;
        app_.reset();
    }
}

// Asked to quit from outside the window while it is shown, with the icon in the tray: the
// toolkit's close is accepted and the application ends as its Quit item ends it, with no
// "hidden to the tray" notification.
TEST_F(LateTrayTest, AQuitFromOutsideTheWindowEndsTheApplication) {
    const std::pair<const char*, std::function<void()>> requests[] = {
        {"application quit", [] { QCoreApplication::quit(); }},
        // What Qt's X11 session management does when the session manager says "die" at the
        // end of a session.
        {"session end",
         [] {
             QEvent quit(QEvent::Quit);
             QGuiApplication::sendEvent(qApp, &quit);
         }},
    };
    start_tray_host();
    for (const auto& [what, request] : requests) {
        DesktopApp& app = start();
        const std::uint16_t port = app.server_port();
        ASSERT_TRUE(wait_for_embedded(1)) << what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root())) << what;
        QTimer::singleShot(0, request);
        QTimer::singleShot(15000, [] { QCoreApplication::exit(7); });
        EXPECT_EQ(QApplication::exec(), 0) << what;
        EXPECT_TRUE(port_free(port)) << what;
        EXPECT_EQ(app.tray(), nullptr) << what;
        EXPECT_FALSE(balloon_shown()) << what;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(app.root(), nullptr) << what;
        app_.reset();
        ASSERT_TRUE(wait_for_embedded(0)) << what;
    }
}

// The titles that the X server holds for the dialogs are the catalogue's texts, with nothing
// added by the toolkit.
class DialogTitleTest : public AppTest {
protected:
    // Closes the next modal dialog once it is up, noting the name of its window.
    void close_next_dialog() {
        QTimer::singleShot(50, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr) {
                close_next_dialog();
                return;
            }
            titles_ << x_window_name(dialog->winId());
            if (auto* box = qobject_cast<QDialog*>(dialog)) box->reject();
        });
    }

    // Settings in `code`'s language for the next start.
    void write_language(const char* code) {
        write_all(settings_file(),
                  std::string(R"({"token": "q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", )") +
                      R"("folder": "/tmp", "auto": true, "lang": ")" + code + R"("})");
    }

    QStringList titles_;
};

TEST_F(DialogTitleTest, ErrorBoxQuestionAndFolderChooserCarryTheCatalogueTitles) {
    const Socket held = listen_tcp4("0.0.0.0", 0);
    AppOptions with_dialogs = options(local_port(held));
    with_dialogs.dialogs = native_dialogs();
    close_next_dialog();
    DesktopApp& app = start(std::move(with_dialogs));  // the port is taken: an error box
    close_next_dialog();
    app.reset_pairing();
    close_next_dialog();
    app.choose_folder();
    const QStringList expected{qs(tr("vi", "error_server")), qs(tr("vi", "reset_title")),
                               qs(tr("vi", "pick_folder"))};
    EXPECT_EQ(titles_.join(" | ").toStdString(), expected.join(" | ").toStdString());
}

// Runs `look` on the next modal dialog once it is up.
void on_next_dialog(std::function<void(QWidget*)> look) {
    QTimer::singleShot(50, [look] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            on_next_dialog(look);
            return;
        }
        look(dialog);
    });
}

// The rotation question answers in the window's language, and Return, on its default
// answer, keeps the pairing code.
TEST_F(DialogTitleTest, TheQuestionAnswersInTheWindowsLanguageAndReturnKeepsTheCode) {
    const std::vector<std::tuple<const char*, QString, QString>> languages{
        {"vi", QString::fromUtf8("C\u00f3"), QString::fromUtf8("Kh\u00f4ng")}, {"en", "Yes", "No"}};
    for (const auto& [code, yes, no] : languages) {
        write_language(code);
        AppOptions with_dialogs = options();
        with_dialogs.dialogs = native_dialogs();
        DesktopApp& app = start(std::move(with_dialogs));
        const std::string token = app.token();
        QStringList answers;
        QString default_answer;
        on_next_dialog([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box == nullptr) return;
            for (QAbstractButton* button : box->buttons()) answers << button->text();
            if (box->defaultButton() != nullptr) default_answer = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        app.reset_pairing();
        answers.sort();
        QStringList expected{yes, no};
        expected.sort();
        EXPECT_EQ(answers, expected) << code;
        EXPECT_EQ(default_answer, no) << code;
        EXPECT_EQ(app.token(), token) << code;
        app_.reset();
    }
}

// On Linux the folder chooser is the one the toolkit draws, with the window's words on it.
TEST_F(DialogTitleTest, TheFolderChooserIsLabelledInTheWindowsLanguage) {
    write_language("vi");
    AppOptions with_dialogs = options();
    with_dialogs.dialogs = native_dialogs();
    DesktopApp& app = start(std::move(with_dialogs));
    const QString folder = app.ui().folder->text();
    bool drawn_by_toolkit = false;
    QStringList labels;
    QStringList buttons;
    on_next_dialog([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        if (chooser == nullptr) return;
        drawn_by_toolkit = chooser->testOption(QFileDialog::DontUseNativeDialog);
        for (auto field :
             {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::Accept, QFileDialog::Reject})
            labels << chooser->labelText(field);
        for (QPushButton* button : chooser->findChildren<QPushButton*>())
            if (button->isVisible()) buttons << button->text();
        chooser->reject();
    });
    app.choose_folder();
    EXPECT_TRUE(drawn_by_toolkit);
    EXPECT_EQ(labels, (QStringList{qs(tr("vi", "chooser_look_in")), qs(tr("vi", "chooser_folder")),
                                   qs(tr("vi", "chooser_accept")), qs(tr("vi", "cancel"))}));
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("Ch\u1ecdn")))
        << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QString::fromUtf8("H\u1ee7y"))) << buttons.join('|').toStdString();
    EXPECT_EQ(app.ui().folder->text(), folder);
}

// The program itself, as the user starts it, when the port is taken: its error box.
TEST_F(DialogTitleTest, TheProgramsErrorBoxCarriesTheCatalogueTitle) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    std::optional<Socket> held;
    try {
        held.emplace(listen_tcp4("0.0.0.0", PORT));
    } catch (const OsError&) {
        FAIL() << "port " << PORT
               << " is in use, and this test has no network of its own: " << no_private_network();
    }
    QProcess program;
    start_program(program, home_);
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString expected = qs(tr("vi", "error_server"));
    QStringList titles;
    const bool found = QTest::qWaitFor(
        [&] {
            titles = visible_window_names(program.processId());
            return titles.contains(expected) || titles.join('|').contains(expected);
        },
        30000);
    program.kill();
    program.waitForFinished(10000);
    ASSERT_TRUE(found) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(expected)) << titles.join('|').toStdString();
}

// The program itself started twice by the same user: the second start hands over to the
// first, which goes on alone with its window and its port.
TEST_F(DialogTitleTest, ASecondStartOfTheProgramHandsOverAndEnds) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    ASSERT_TRUE(port_free(PORT)) << "port " << PORT << " is in use, and this test has no "
                                 << "network of its own: " << no_private_network();
    const std::filesystem::path runtime = home_ / "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path_to_qstring(home_));
    env.insert("XDG_RUNTIME_DIR", path_to_qstring(runtime));
    const QString program = QCoreApplication::applicationDirPath() + "/../zantrel";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const bool up = QTest::qWaitFor(
        [&] {
            return !port_free(PORT) &&
                   visible_window_names(first.processId()).contains(qs(APP_NAME));
        },
        30000);
    QProcess second;
    if (up) {
        second.setProcessEnvironment(env);
        second.start(program, {});
        second.waitForFinished(30000);
    }
    const bool first_running = first.state() == QProcess::Running;
    const bool port_held = !port_free(PORT);
    first.kill();
    first.waitForFinished(10000);
    ASSERT_TRUE(up) << "the first start showed no window";
    EXPECT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first_running);
    EXPECT_TRUE(port_held);
}

}  // namespace
}  // namespace zantrel::testing

int main(int argc, char** argv) {
    zantrel::testing::relax_strict_string_checks(argv);
    // Before any thread starts: the program under test listens on the application's fixed port.
    zantrel::testing::enter_private_network();
    // Qt's tray falls back to the X11 tray protocol without a session bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    zantrel::testing::XSession x(false);
    if (!x.running()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    zantrel::testing::session = &x;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    zantrel::name_application();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
