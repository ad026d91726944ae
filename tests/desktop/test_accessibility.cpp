// What a screen reader finds of the window, over a real AT-SPI bus under a private Xvfb:
// tests/desktop/a11y_tree.py walks the window's objects with pyatspi while this program's
// event loop answers. Names and roles in both languages, the status line announced, the
// recent photos named and driven from the keyboard and through their actions.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "app_fixture.hpp"
#include "arrival_helpers.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/recent_row.hpp"
#include "lang/lang.hpp"
#include "receiver/socket.hpp"
#include "test_x_session.hpp"

extern char** environ;

namespace zantrel::testing {
namespace {

struct Node {
    QString role;
    QString name;
    QString description;
    QStringList states;
    QStringList actions;
    bool has(const char* state) const { return states.contains(state); }
};

QString script() {
    return QString::fromUtf8(ZANTREL_A11Y_SCRIPT);
}

// Runs the script with `words` while the event loop answers its questions; its output.
QString ask_bus(const QStringList& words, int limit_ms = 60000) {
    QProcess walker;
    walker.start("/usr/bin/python3", QStringList{script(), "Zantrel"} + words);
    // The wait has to run the event loop: the script's questions are answered by this very
    // process, so a blocking waitForFinished() here would leave both sides waiting until the
    // limit.
    if (!QTest::qWaitFor([&] { return walker.state() == QProcess::NotRunning; }, limit_ms)) {
        walker.kill();
        walker.waitForFinished(5000);
        ADD_FAILURE() << "the walk over the bus did not end";
        return {};
    }
    EXPECT_EQ(walker.exitCode(), 0) << walker.readAllStandardError().toStdString();
    return QString::fromUtf8(walker.readAllStandardOutput());
}

std::vector<Node> tree() {
    std::vector<Node> nodes;
    for (const QString& line : ask_bus({}).split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        nodes.push_back({o["role"].toString(), o["name"].toString(), o["description"].toString(),
                         o["states"].toVariant().toStringList(),
                         o["actions"].toVariant().toStringList()});
    }
    return nodes;
}

// Role and name must match exactly, and the first match wins. The pointer leads into `nodes`, so
// keep that vector alive and unchanged while using it; null means no such object.
const Node* find(const std::vector<Node>& nodes, const QString& role, const QString& name) {
    for (const Node& node : nodes)
        if (node.role == role && node.name == name) return &node;
    return nullptr;
}

QString dump(const std::vector<Node>& nodes) {
    QStringList lines;
    for (const Node& node : nodes)
        lines << node.role + " '" + node.name + "' [" + node.states.join(',') + "]";
    return lines.join('\n');
}

class AccessibilityTest : public AppTest {
protected:
    // The controller with three recent photos; the copies and openings are recorded.
    DesktopApp& start_with_photos(const char* code) {
        write_all(settings_file(),
                  std::string(R"({"token": "q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", )") +
                      R"("folder": ")" + (home_ / "photos").string() +
                      R"(", "auto": false, "lang": ")" + code + R"("})");
        AppOptions o = options();
        o.copy = [this](const std::filesystem::path& path, std::uintptr_t) {
            std::lock_guard lock(rec_.paste_mutex);
            copied_.push_back(path);
            return true;
        };
        DesktopApp& app = start(std::move(o));
        // An address of its own, so that a machine without a network shows the QR code too.
        app.pairing().address()->setText("192.168.1.23");
        app.show_pairing();
        std::filesystem::create_directories(home_ / "photos");
        for (int hue : {200, 20, 120}) {
            const auto path = home_ / "photos" / ("IMG_" + std::to_string(hue) + ".jpg");
            write_all(path, scene(hue, false).toStdString());
            app.received(path);
        }
        app.read_events();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.root()));
        return app;
    }

    // Returns a snapshot taken under the lock, so callers can look at it while a copy is still
    // running.
    std::vector<std::filesystem::path> copies() {
        std::lock_guard lock(rec_.paste_mutex);
        return copied_;
    }

    // Guarded by rec_.paste_mutex, both in the copy callback and in copies().
    std::vector<std::filesystem::path> copied_;
};

TEST_F(AccessibilityTest, EveryControlHasANameAndTheRightRoleInBothLanguages) {
    DesktopApp& app = start_with_photos("vi");
    for (const char* code : {"vi", "en"}) {
        if (std::string(code) == "en") {
            app.ui().language_box->setCurrentIndex(1);
            emit app.ui().language_box->activated(1);
        }
        const std::vector<Node> nodes = tree();
        ASSERT_FALSE(nodes.empty());
        const QString all = dump(nodes);
        EXPECT_NE(find(nodes, "frame", qs(APP_NAME)), nullptr) << all.toStdString();
        EXPECT_NE(find(nodes, "image", qs(tr(code, "qr_name"))), nullptr) << all.toStdString();
        EXPECT_NE(find(nodes, "combo box", qs(tr(code, "language"))), nullptr) << all.toStdString();
        EXPECT_NE(find(nodes, "text", qs(tr(code, "folder_label"))), nullptr) << all.toStdString();
        EXPECT_NE(find(nodes, "text", qs(tr(code, "ip_label"))), nullptr) << all.toStdString();
        const Node* list = find(nodes, "push button", qs(tr(code, "address_list")));
        ASSERT_NE(list, nullptr) << all.toStdString();
        EXPECT_TRUE(list->has("focusable"));
        EXPECT_NE(find(nodes, "status bar", app.ui().status->text()), nullptr) << all.toStdString();
        EXPECT_NE(find(nodes, "filler", qs(tr(code, "recent_name"))), nullptr) << all.toStdString();
        for (int hue : {200, 20, 120}) {
            const QString name = QString("IMG_%1.jpg").arg(hue);
            const Node* photo = find(nodes, "push button", name);
            ASSERT_NE(photo, nullptr) << name.toStdString() << "\n" << all.toStdString();
            EXPECT_TRUE(photo->has("focusable") && photo->has("showing"));
            EXPECT_TRUE(photo->actions.contains("Press") && photo->actions.contains("open"))
                << photo->actions.join(',').toStdString();
            // Someone without a mouse learns the keys from the description.
            EXPECT_TRUE(photo->description.contains("Enter") &&
                        photo->description.contains("Ctrl+Enter"))
                << photo->description.toStdString();
        }
        // Nothing that takes the keyboard focus is left without a name.
        for (const Node& node : nodes) {
            if (node.has("focusable") && node.has("showing")) {
                EXPECT_FALSE(node.name.isEmpty()) << node.role.toStdString() << "\n"
                                                  << all.toStdString();
            }
        }
    }
}

TEST_F(AccessibilityTest, TheStatusLineIsAnnouncedWhenAPhotoArrives) {
    DesktopApp& app = start_with_photos("en");
    QProcess listener;
    listener.start("/usr/bin/python3", {script(), "Zantrel", "--listen", "status bar"});
    QByteArray heard;
    // The photo may arrive only after the listener has said "ready", or the announcement could go
    // out before anyone hears it. Each read empties the pipe, so the pieces are collected in
    // `heard`.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            heard += listener.readAllStandardOutput();
            return heard.contains("ready");
        },
        30000));
    const auto path = home_ / "photos" / "IMG_new.jpg";
    write_all(path, scene(300, false).toStdString());
    app.received(path);
    app.read_events();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            heard += listener.readAllStandardOutput();
            return heard.contains("IMG_new.jpg");
        },
        20000))
        << heard.toStdString();
    EXPECT_TRUE(heard.contains(qs(fill(tr("en", "saved_plain"), "{name}", "IMG_new.jpg")).toUtf8()))
        << heard.toStdString();
    listener.kill();
    listener.waitForFinished(5000);
}

// What a screen reader finds while another program holds the port: the notice and its
// button in place of the QR code; pressed through the bus once the port is free, the QR code
// is back; and a photo that wasn't pasted says why.
TEST_F(AccessibilityTest, ABusyPortShowsTryAgainInPlaceOfTheQrCode) {
    auto holder = std::make_unique<Socket>(listen_tcp4("0.0.0.0", 0));
    const std::uint16_t port = local_port(*holder);
    AppOptions o = options(port);
    o.paste = [](const std::filesystem::path&, std::uintptr_t) {
        return PasteResult::because(PasteReason::tool_missing, "xdotool", "xdotool");
    };
    DesktopApp& app = start(std::move(o));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root()));
    const QString retry = qs(tr("vi", "retry_server"));
    const QString qr = qs(tr("vi", "qr_name"));
    const auto showing = [](const Node* node) { return node != nullptr && node->has("showing"); };

    std::vector<Node> nodes = tree();
    QString all = dump(nodes);
    EXPECT_TRUE(showing(find(nodes, "push button", retry))) << all.toStdString();
    EXPECT_FALSE(showing(find(nodes, "image", qr))) << all.toStdString();
    const QString notice = qs(fill(tr("vi", "not_receiving"), "{port}", std::to_string(port)));
    EXPECT_TRUE(showing(find(nodes, "label", notice)) || showing(find(nodes, "text", notice)))
        << all.toStdString();

    holder.reset();
    // An address of its own, so that a machine without a network shows the QR code too.
    app.pairing().address()->setText("192.168.1.23");
    app.show_pairing();
    ask_bus({"--do", retry, "Press"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.server() != nullptr; }, 10000));
    QApplication::processEvents();
    nodes = tree();
    all = dump(nodes);
    EXPECT_TRUE(showing(find(nodes, "image", qr))) << all.toStdString();
    EXPECT_FALSE(showing(find(nodes, "push button", retry))) << all.toStdString();
    EXPECT_NE(find(nodes, "status bar", qs(tr("vi", "waiting"))), nullptr) << all.toStdString();

    const auto path = home_ / "IMG_new.jpg";
    write_all(path, scene(300, false).toStdString());
    app.received(path);
    app.read_events();
    std::string said = fill(tr("vi", "not_pasted_tool_missing"), "{name}", "IMG_new.jpg");
    said = fill(fill(std::move(said), "{tool}", "xdotool"), "{package}", "xdotool");
    nodes = tree();
    EXPECT_NE(find(nodes, "status bar", qs(said)), nullptr) << dump(nodes).toStdString();
}

TEST_F(AccessibilityTest, RecentPhotosAreReachedWithTabAndActedOnFromTheKeyboard) {
    DesktopApp& app = start_with_photos("vi");
    app.root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root()));
    const auto thumbs = app.ui().recent->thumbnails();
    ASSERT_EQ(thumbs.size(), 3u);

    // Tab from the address field goes through its list button to the newest photo.
    app.pairing().address()->setFocus();
    // At most ten Tabs, so that a broken focus chain fails the assertion below instead of looping
    // for ever. The focused widget is asked for anew each time, because every Tab moves it.
    int steps = 0;
    while (QApplication::focusWidget() != thumbs[0] && steps++ < 10)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), thumbs[0]);
    QTest::keyClick(thumbs[0], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), thumbs[1]);

    // Enter copies that photo at once and says so; Ctrl+Enter opens it.
    QTest::keyClick(thumbs[1], Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copies().size() == 1; }, 5000));
    EXPECT_EQ(copies().front(), thumbs[1]->path());
    // Marked once the copy has succeeded, which the copy's thread tells the row.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbs[1]->marked(); }, 5000));
    QTest::keyClick(thumbs[1], Qt::Key_Enter, Qt::ControlModifier);
    // Opening happens within the key event, so it needs no wait, unlike the copy. The copy count
    // is checked again below to show that Ctrl+Enter didn't copy as well.
    ASSERT_EQ(rec_.opened.size(), 1u);
    EXPECT_EQ(rec_.opened.front(), thumbs[1]->path());
    EXPECT_EQ(copies().size(), 1u);

    // A screen reader sees the focus and the word, and reaches both actions.
    const QString copied_name =
        path_to_qstring(thumbs[1]->path().filename()) + ", " + qs(tr("vi", "copied"));
    const std::vector<Node> nodes = tree();
    const Node* marked = find(nodes, "push button", copied_name);
    ASSERT_NE(marked, nullptr) << dump(nodes).toStdString();
    EXPECT_TRUE(marked->has("focused"));
    const QString oldest = path_to_qstring(thumbs[2]->path().filename());
    // ask_bus() runs the event loop until the script ends, so the opening has been recorded by the
    // time it returns. "Press" copies on another thread and needs the wait after it.
    ask_bus({"--do", oldest, "open"});
    ASSERT_EQ(rec_.opened.size(), 2u);
    EXPECT_EQ(rec_.opened.back(), thumbs[2]->path());
    ask_bus({"--do", oldest, "Press"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return copies().size() == 2; }, 5000));
    EXPECT_EQ(copies().back(), thumbs[2]->path());
}

}  // namespace
}  // namespace zantrel::testing

int main(int argc, char** argv) {
    zantrel::testing::relax_strict_string_checks(argv);
    // The accessibility bus hangs off a session bus of this program's own: it runs itself
    // again under dbus-run-session, never on the user's bus.
    if (qEnvironmentVariableIsEmpty("ZANTREL_OWN_SESSION_BUS")) {
        // Set before the exec, so that the second run skips this block instead of starting itself
        // again without end.
        setenv("ZANTREL_OWN_SESSION_BUS", "1", 1);
        // A call of "prog --x" becomes "dbus-run-session -- prog --x"; the "--" keeps the
        // program's own options from being read by dbus-run-session. The list must end in a null
        // pointer.
        std::vector<char*> words{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i) words.push_back(argv[i]);
        words.push_back(nullptr);
        // On success this never returns, so the lines after it run only when the exec failed.
        execvp(words[0], words.data());
        std::fprintf(stderr, "dbus-run-session could not be started\n");
        return 1;
    }
    zantrel::testing::XSession x(false);
    if (!x.running()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    pid_t bus = -1;
    const char* launcher[] = {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately", nullptr};
    // The launcher inherits this process's environment, and with it the address of the private
    // session bus on which it has to appear.
    if (posix_spawn(&bus, launcher[0], nullptr, nullptr, const_cast<char**>(launcher), environ) !=
        0) {
        std::fprintf(stderr, "at-spi-bus-launcher could not be started\n");
        return 1;
    }
    setenv("XDG_SESSION_TYPE", "x11", 1);
    // Makes Qt publish its objects even though no screen reader has announced itself. Like the
    // platform below, it must be set before QApplication is built, which reads it.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 1;
    {
        // The inner block destroys the application while the accessibility bus is still running;
        // the bus is stopped only afterwards.
        QApplication app(argc, argv);
        // The tests open and close windows in turn, and closing one of them must not ask the
        // shared application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        zantrel::name_application();
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    kill(bus, SIGTERM);
    // Collects the launcher's exit, so that no zombie process is left behind.
    waitpid(bus, nullptr, 0);
    return status;
}
