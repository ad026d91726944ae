// KDE on Wayland: a headless kwin, the desktop portal with its KDE back-end started on demand
// by a session bus of the test's own, and a Qt window with the focus. The paste goes through
// wl-copy and the portal's keyboard, with no dialog, and the window finds the photo's PNG.
#include <gtest/gtest.h>

#include "desktop/platform/paste_keys.hpp"
#include "wayland_paste_check.hpp"

namespace zantrel {
namespace {

using namespace testing;

TEST(KdePaste, AutoPasteLandsThePngInTheFocusedWindowThroughThePortal) {
    TestApplication app;
    TempDir dir;
    EnvGuard env;
    WaylandDesktop desktop(dir.path(), env, "KDE");
    ASSERT_TRUE(desktop.bus_ready()) << "dbus-daemon did not start";

    // kwin_wayland carries the file capability cap_sys_resource, which a container's bounding
    // set may lack (exec then fails); a copy has none and runs.
    const fs::path kwin = dir / "kwin_wayland";
    fs::copy_file("/usr/bin/kwin_wayland", kwin);
    fs::permissions(kwin, fs::perms::owner_all);
    ASSERT_TRUE(
        desktop.start_compositor(QString::fromStdString(kwin.string()),
                                 {"--virtual", "--socket", QString::fromStdString(desktop.socket()),
                                  "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"}))
        << "kwin_wayland did not start:\n"
        << desktop.compositor_log();
    ASSERT_TRUE(desktop.open_target(dir / "pasted.png")) << "the target window got no focus";

    // As at the program's start with auto-paste on.
    prepare_paste_keystroke(true);
    expect_auto_paste_lands(desktop, dir.path(), "KDE (portal)");
}

}  // namespace
}  // namespace zantrel
