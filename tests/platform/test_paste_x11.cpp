// The real X11 paste: xclip and xdotool against a private Xvfb, with xev's window in focus.
#include <gtest/gtest.h>

#include <QImage>

#include "desktop/platform/paste.hpp"
#include "test_paste_display.hpp"

namespace zantrel {
namespace {

using namespace testing;

// Pastes a photo through paste_image on a private X server, then reads the clipboard back with
// xclip and asks the key watcher what arrived. SetUp points the environment at that server before
// the watcher starts. Members are destroyed in reverse order, so the watcher goes before the
// server and the environment is restored after both.
class X11Paste : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        env.set("DISPLAY", x.display());
        env.set("XDG_SESSION_TYPE", "x11");
        // Unset, so that a Wayland session around the test run doesn't show through.
        env.set("WAYLAND_DISPLAY", std::nullopt);
        ASSERT_TRUE(watcher.start());
    }

    QImage clipboard_image() {
        const QByteArray targets =
            output_of("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"});
        EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
        return QImage::fromData(
            output_of("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    }

    TempDir dir;
    EnvGuard env;
    XServer x;
    KeyWatcher watcher;
};

TEST_F(X11Paste, PutsTheUprightPhotoOnTheClipboardAndSendsCtrlV) {
    write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
    ASSERT_TRUE(paste_image(dir / "photo.jpg").pasted());
    const QImage image = clipboard_image();
    ASSERT_EQ(image.size(), QSize(32, 64));
    // Samples lie well inside the top and bottom parts, and near allows for JPEG loss.
    EXPECT_TRUE(near(image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(image.pixel(16, 56), Qt::blue));
    EXPECT_TRUE(watcher.saw_ctrl_v()) << watcher.events();
}

TEST_F(X11Paste, CompositesTheAlphaChannelOntoWhite) {
    write_file(dir / "photo.png", transparent_png().toStdString());
    ASSERT_TRUE(paste_image(dir / "photo.png").pasted());
    const QImage image = clipboard_image();
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 255, 0));
    // Pure red at alpha 128 over white keeps 255 - 128 = 127 of green and blue.
    EXPECT_EQ(image.pixel(12, 4), qRgb(255, 127, 127));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace zantrel
