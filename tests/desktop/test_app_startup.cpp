// Start-up: what the construction leaves behind, with and without the port.
#include <algorithm>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpression>

#include "app_fixture.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"
#include "receiver/socket.hpp"

namespace zantrel::testing {
namespace {

TEST_F(AppTest, FreshStartWritesFourSettingsAndWaits) {
    DesktopApp& app = start();
    const std::string written = read_all(settings_file());
    const QRegularExpression form(
        R"re(^\{"token": "([A-Za-z0-9_-]{32})", "folder": "([^"]*)", "auto": true, "lang": "vi"\}$)re");
    const auto match = form.match(QString::fromStdString(written));
    ASSERT_TRUE(match.hasMatch()) << written;
    EXPECT_EQ(match.captured(1).toStdString(), app.token());
    EXPECT_EQ(match.captured(2), app.ui().folder->text());
    EXPECT_EQ(app.ui().status->text(), qs(tr("vi", "waiting")));
    EXPECT_NE(app.server_port(), 0);
    EXPECT_TRUE(rec_.errors.empty());

    std::vector<std::string> keys;
    for (const auto& [key, widgets] : app.labels()) {
        keys.push_back(key);
        EXPECT_EQ(widgets.size(), 1u) << key;
    }
    const std::vector<std::string> expected{"subtitle", "language", "reset_button", "folder_label",
                                            "choose",   "open",     "paste",        "autostart",
                                            "shortcut", "ip_label", "firewall_hint"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(app.root()->width(), WINDOW_WIDTH);
    EXPECT_EQ(app.root()->windowTitle(), qs(APP_NAME));
    // The fitted height leaves the wrapped link its lines, and the room kept for the longest
    // link this token can make (which wraps onto a second line for some tokens).
    QApplication::processEvents();
    const QLabel* link = app.pairing().link();
    EXPECT_EQ(link->height(), std::max(link->minimumHeight(), link->heightForWidth(link->width())));
    EXPECT_EQ(app.root()->height(), app.root()->layout()->totalHeightForWidth(WINDOW_WIDTH));
}

// Every stored value differs from what a fresh start gives, so a setting that was ignored would
// show up as its default.
TEST_F(AppTest, StoredLanguageAndAutoPasteAreTakenOver) {
    write_all(
        settings_file(),
        R"({"token": "stored-token", "folder": "/tmp/zt-photos", "auto": false, "lang": "en"})");
    DesktopApp& app = start();
    EXPECT_EQ(app.token(), "stored-token");
    EXPECT_EQ(app.ui().folder->text(), "/tmp/zt-photos");
    EXPECT_FALSE(app.ui().auto_box->isChecked());
    EXPECT_FALSE(app.auto_paste());
    EXPECT_EQ(app.ui().language_box->currentText(), "English");
    EXPECT_EQ(app.ui().status->text(), qs(tr("en", "waiting")));
    // Reading the text as a Qt property works whatever the widget's class; the front entry is the
    // subtitle, as the key order above fixes.
    EXPECT_EQ(app.labels().front().second.front()->property("text").toString(),
              qs(tr("en", "subtitle")));
    // Compares the whole file, so start-up may not alter a stored value or the layout of the text.
    EXPECT_EQ(
        read_all(settings_file()),
        R"({"token": "stored-token", "folder": "/tmp/zt-photos", "auto": false, "lang": "en"})");
}

// Another program holds the port: an error box, the port-busy status, the settings written,
// no server, no tray, and the close request ends the application.
TEST_F(AppTest, BusyPortLeavesAPlainWindowThatQuitsOnClose) {
    // Port 0 lets the system pick a free port, which is read back below. The socket has to stay in
    // scope for the port to remain taken during start-up.
    const Socket holder = listen_tcp4("0.0.0.0", 0);
    const std::uint16_t port = local_port(holder);
    DesktopApp& app = start(options(port));

    ASSERT_EQ(rec_.errors.size(), 1u);
    EXPECT_EQ(rec_.errors[0].title, qs(tr("vi", "error_server")));
    // Keeps only the first line of the filled-in message. The second carries a detail not fixed
    // here, so it is checked just for being non-empty and having its placeholder replaced.
    const QString prefix =
        qs(fill(tr("vi", "port_busy_detail"), "{port}", std::to_string(port))).section('\n', 0, 0);
    const QStringList lines = rec_.errors[0].text.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], prefix);
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_FALSE(lines[1].contains("{detail}"));
    EXPECT_EQ(app.ui().status->text(),
              qs(fill(tr("vi", "port_busy"), "{port}", std::to_string(port))));
    EXPECT_EQ(app.server(), nullptr);
    EXPECT_EQ(app.tray(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(settings_file()));
    EXPECT_NE(read_all(settings_file()).find(app.token()), std::string::npos);

    app.root()->close();  // the window manager's close request
    // No event loop runs here, so the deferred deletion has to be delivered by hand before the
    // window pointer can be seen as null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.root(), nullptr);
}

// Without a tray host (the offscreen platform has none) closing the window quits.
TEST_F(AppTest, CloseWithoutTrayStopsTheServer) {
    DesktopApp& app = start();
    // Noted before closing, since the number is needed afterwards to try listening on the same
    // port.
    const std::uint16_t port = app.server_port();
    app.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.root(), nullptr);
    // The port is free again once the server's socket is closed.
    EXPECT_NO_THROW(listen_tcp4("0.0.0.0", port));
}

}  // namespace
}  // namespace zantrel::testing
