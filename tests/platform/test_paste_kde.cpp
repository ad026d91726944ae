// KDE on Wayland: a headless kwin, the desktop portal with its KDE back-end started on demand
// by a session bus of the test's own, and a Qt window with the focus. The paste goes through
// wl-copy and the portal's keyboard, with no dialog, and the window finds the photo's PNG;
// the same for an upload to the running program.
#include <gtest/gtest.h>

#include "app_upload.hpp"
#include "desktop/platform/paste_keys.hpp"
#include "wayland_paste_check.hpp"

namespace zantrel {
namespace {

using namespace testing;

// kwin headless in `desktop`. kwin_wayland carries the file capability cap_sys_resource,
// which a container's bounding set may lack (exec then fails); a copy has none and runs.
bool start_kwin(WaylandDesktop& desktop, const fs::path& dir) {
    const fs::path kwin = dir / "kwin_wayland";
    fs::copy_file("/usr/bin/kwin_wayland", kwin);
    fs::permissions(kwin, fs::perms::owner_all);
    return desktop.start_compositor(
        QString::fromStdString(kwin.string()),
        {"--virtual", "--socket", QString::fromStdString(desktop.socket()), "--no-lockscreen",
         "--no-global-shortcuts", "--no-kactivities"});
}

class KdePaste : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.bus_ready()) << "dbus-daemon did not start";
        ASSERT_TRUE(start_kwin(desktop, dir.path())) << "kwin_wayland did not start:\n"
                                                     << desktop.compositor_log();
    }

    TestApplication app;
    TempDir dir;
    EnvGuard env;
    WaylandDesktop desktop{dir.path(), env, "KDE"};
};

TEST_F(KdePaste, AutoPasteLandsThePngInTheFocusedWindowThroughThePortal) {
    ASSERT_TRUE(desktop.open_target(dir / "pasted.png")) << "the target window got no focus";

    // As at the program's start with auto-paste on.
    prepare_paste_keystroke(true);
    expect_auto_paste_lands(desktop, dir.path(), "KDE (portal)");
}

// The whole way: the program itself on KDE's Wayland, an upload from the phone's side, and the
// photo's PNG in the window in front.
TEST_F(KdePaste, AnUploadToTheRunningProgramIsPastedIntoTheFocusedWindow) {
    write_app_settings(dir.path());
    env.set("HOME", dir.path().string());
    Background program;
    program.process().start(ZANTREL_APP, {});
    ASSERT_TRUE(program.process().waitForStarted(10000));
    ASSERT_TRUE(app_listens()) << "the program does not listen";
    // Opened after the program's window, it has the focus.
    ASSERT_TRUE(desktop.open_target(dir / "pasted.png")) << "the target window got no focus";

    const std::string reply = upload_photo(sideways_jpeg().toStdString());
    ASSERT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << reply;
    const QJsonObject body = reply_body(reply);
    EXPECT_TRUE(body.value("pasted").toBool()) << reply;
    const fs::path stored = dir / "photos" / body.value("filename").toString().toStdString();
    ASSERT_TRUE(fs::exists(stored));
    ASSERT_TRUE(desktop.wait_for_target_line("pasted", PASTE_SEEN_LIMIT))
        << "the window saw no Ctrl+V; it wrote:\n"
        << desktop.target_lines();
    EXPECT_EQ(read_file(dir / "pasted.png"), clipboard_png_file(stored));
}

}  // namespace
}  // namespace zantrel
