// Start-up: what the construction leaves behind, with and without the port.
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "app_fixture.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"

namespace zantrel::testing {
namespace {

TEST_F(AppTest, FreshStartWritesFourSettingsAndWaits) {
    DesktopApp& app = start();
    const std::string written = read_all(settings_file());
    const QRegularExpression form(
        R"re(^\{"token": "([A-Za-z0-9_-]{32})", "folder": "([^"]*)", "auto": true, "lang": "vi"\}$)re");
    const auto match = form.match(QString::fromStdString(written));
    ASSERT_TRUE(match.hasMatch()) << written;
    EXPECT_EQ(match.captured(1).toStdString(), app.token);
    EXPECT_EQ(match.captured(2), app.folder->text());
    EXPECT_EQ(app.status->text(), qs(tr("vi", "waiting")));
    EXPECT_NE(app.server_port(), 0);
    EXPECT_TRUE(rec_.errors.empty());

    std::vector<std::string> keys;
    for (const auto& [key, widgets] : app.labels) {
        keys.push_back(key);
        EXPECT_EQ(widgets.size(), 1u) << key;
    }
    const std::vector<std::string> expected{"subtitle", "language",  "reset_button", "folder_label",
                                            "choose",   "open",      "paste",        "autostart",
                                            "shortcut", "ip_label",  "firewall_hint"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(app.root->width(), WINDOW_WIDTH);
    EXPECT_EQ(app.root->windowTitle(), qs(APP_NAME));
    EXPECT_EQ(app.link->height(), app.link->heightForWidth(app.link->width()));
}

}  // namespace
}  // namespace zantrel::testing
