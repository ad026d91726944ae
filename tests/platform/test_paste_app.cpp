// The whole way on X11: an upload to the running application with auto-paste on lands upright
// on the clipboard, Ctrl+V reaches the focused window and the reply says it was pasted.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/loopback_client.hpp"
#include "test_paste_display.hpp"

namespace zantrel {
namespace {

using namespace testing;

constexpr std::uint16_t APP_PORT = 8765;
const std::string TOKEN = "abcdefghijklmnopqrstuvwxyz012345";

TEST(AppPaste, AnUploadIsPastedIntoTheFocusedWindow) {
    TempDir home;
    EnvGuard env;
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    fs::create_directories(home / ".config/Zantrel");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    write_file(home / ".config/Zantrel/settings.json",
               "{\"token\": \"" + TOKEN + "\", \"folder\": \"" + (home / "photos").string() +
                   "\", \"auto\": true, \"lang\": \"en\"}");
    env.set("HOME", home.path().string());
    env.set("XDG_RUNTIME_DIR", (home / "runtime").string());
    env.set("DISPLAY", x.display());
    env.set("XDG_SESSION_TYPE", "x11");
    env.set("WAYLAND_DISPLAY", std::nullopt);
    env.set("QT_QPA_PLATFORM", "xcb");

    Background app;
    app.process().start(ZANTREL_APP, {});
    ASSERT_TRUE(app.process().waitForStarted(10000));
    ASSERT_TRUE(wait_until(
        [] {
            try {
                test::LoopbackClient probe(APP_PORT);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        std::chrono::seconds(60)))
        << "the application does not listen";

    // The window that should receive the paste, in focus after the application's own.
    KeyWatcher target;
    ASSERT_TRUE(target.start());

    const std::string photo = sideways_jpeg().toStdString();
    const std::string reply = test::exchange(
        APP_PORT,
        "POST /upload HTTP/1.0\r\nX-Pair-Token: " + TOKEN +
            "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(photo.size()) +
            "\r\n\r\n" + photo,
        std::chrono::seconds(60));
    ASSERT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << reply;
    const auto body =
        QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(reply.find("\r\n\r\n") + 4)))
            .object();
    EXPECT_TRUE(body.value("saved").toBool());
    EXPECT_TRUE(body.value("pasted").toBool()) << reply;
    // Stored by this test's application, not by some other program on the port.
    EXPECT_TRUE(fs::exists(home / "photos" / body.value("filename").toString().toStdString()));

    const QImage image = QImage::fromData(
        output_of("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    ASSERT_EQ(image.size(), QSize(32, 64));
    EXPECT_TRUE(near(image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(image.pixel(16, 56), Qt::blue));
    EXPECT_FALSE(image.hasAlphaChannel());

    EXPECT_TRUE(target.saw_ctrl_v()) << target.events();
}

}  // namespace
}  // namespace zantrel
