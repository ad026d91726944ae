// The whole way on X11: an upload to the running application with auto-paste on lands upright
// on the clipboard, Ctrl+V reaches the focused window and the reply says it was pasted.
#include <gtest/gtest.h>

#include <QImage>

#include "app_upload.hpp"

namespace zantrel {
namespace {

using namespace testing;

TEST(AppPaste, AnUploadIsPastedIntoTheFocusedWindow) {
    TempDir home;
    EnvGuard env;
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    write_app_settings(home.path());
    env.set("HOME", home.path().string());
    env.set("XDG_RUNTIME_DIR", (home / "runtime").string());
    env.set("DISPLAY", x.display());
    env.set("XDG_SESSION_TYPE", "x11");
    env.set("WAYLAND_DISPLAY", std::nullopt);
    env.set("QT_QPA_PLATFORM", "xcb");

    Background app;
    app.process().start(ZANTREL_APP, {});
    ASSERT_TRUE(app.process().waitForStarted(10000));
    ASSERT_TRUE(app_listens()) << "the application does not listen";

    // The window that should receive the paste, in focus after the application's own.
    KeyWatcher target;
    ASSERT_TRUE(target.start());

    const std::string photo = sideways_jpeg().toStdString();
    const std::string reply = upload_photo(photo);
    ASSERT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << reply;
    const QJsonObject body = reply_body(reply);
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
