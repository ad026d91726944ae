// The real X11 paste: xclip and xdotool against a private Xvfb, with xev's window in focus.
#include <gtest/gtest.h>

#include <regex>

#include <QImage>

#include "desktop/platform/paste.hpp"
#include "test_paste_display.hpp"

namespace zantrel {
namespace {

using namespace testing;

class X11Paste : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        env.set("DISPLAY", x.display());
        env.set("XDG_SESSION_TYPE", "x11");
        env.set("WAYLAND_DISPLAY", std::nullopt);
        QProcess& xev = watcher.process();
        xev.start("xev", {"-event", "keyboard", "-name", "zantrel-paste-target"});
        ASSERT_TRUE(xev.waitForStarted(10000));
        QByteArray id;
        ASSERT_TRUE(wait_until([&] {
            id = output_of("xdotool", {"search", "--name", "zantrel-paste-target"}).trimmed();
            return !id.isEmpty();
        }));
        output_of("xdotool", {"windowfocus", "--sync", QString::fromLatin1(id.split('\n')[0])});
    }

    QImage clipboard_image() {
        const QByteArray targets =
            output_of("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"});
        EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
        return QImage::fromData(
            output_of("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    }

    // Whether xev saw V pressed with Ctrl held (state bit 0x4).
    bool saw_ctrl_v() {
        static const std::regex CTRL_V(
            R"(KeyPress event(?:(?!\n\n)[\s\S])*state 0x4, keycode \d+ \(keysym 0x76, v\))");
        return wait_until(
            [&] {
                watcher.process().waitForReadyRead(100);
                events += watcher.process().readAllStandardOutput();
                return std::regex_search(events.toStdString(), CTRL_V);
            },
            std::chrono::seconds(5));
    }

    TempDir dir;
    EnvGuard env;
    XServer x;
    Background watcher;
    QByteArray events;
};

TEST_F(X11Paste, PutsTheUprightPhotoOnTheClipboardAndSendsCtrlV) {
    write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
    ASSERT_TRUE(paste_image(dir / "photo.jpg"));
    const QImage image = clipboard_image();
    ASSERT_EQ(image.size(), QSize(32, 64));
    EXPECT_TRUE(near(image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(image.pixel(16, 56), Qt::blue));
    EXPECT_TRUE(saw_ctrl_v()) << events.toStdString();
}

TEST_F(X11Paste, DropsTheAlphaChannel) {
    write_file(dir / "photo.png", transparent_png().toStdString());
    ASSERT_TRUE(paste_image(dir / "photo.png"));
    const QImage image = clipboard_image();
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(12, 4), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace zantrel
