// wlroots on Wayland: a headless sway, which offers no remote-desktop portal but the
// virtual-keyboard protocol, so the paste's keystroke comes from wtype. A Qt window has the
// focus and finds the photo's PNG. sway refuses to run as root: under root it runs as nobody.
#include <gtest/gtest.h>

#include <unistd.h>

#include "wayland_paste_check.hpp"

namespace zantrel {
namespace {

using namespace testing;

TEST(SwayPaste, AutoPasteLandsThePngInTheFocusedWindowThroughWtype) {
    TestApplication app;
    TempDir dir;
    EnvGuard env;
    // sway names its socket itself, in a runtime folder of its own (owned by the user it runs
    // as); a whole path in WAYLAND_DISPLAY reaches it from this one.
    const fs::path sway_runtime = dir / "sway";
    fs::create_directory(sway_runtime);
    fs::permissions(sway_runtime, fs::perms::owner_all);
    WaylandDesktop desktop(dir.path(), env, "sway", (sway_runtime / "wayland-1").string());
    ASSERT_TRUE(desktop.bus_ready()) << "dbus-daemon did not start";
    write_file(dir / "sway.conf", "output HEADLESS-1 resolution 800x600\nxwayland disable\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(sway_runtime.string()));
    environment.insert("WLR_BACKENDS", "headless");
    environment.insert("WLR_RENDERER", "pixman");
    environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    environment.remove("WAYLAND_DISPLAY");
    QString program = "sway";
    QStringList args{"-c", QString::fromStdString((dir / "sway.conf").string())};
    if (::geteuid() == 0) {
        ASSERT_EQ(::system(("chown nobody '" + sway_runtime.string() + "'").c_str()), 0);
        fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
        args = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "sway"} + args;
        program = "setpriv";
    }
    ASSERT_TRUE(desktop.start_compositor(program, args, environment)) << "sway did not start:\n"
                                                                      << desktop.compositor_log();
    // Headless sway has no keyboard of its own, and a seat that loses its last one takes the
    // focus from the window; a virtual keyboard that stays, as a real one would, keeps it.
    Background keyboard;
    keyboard.process().start("wtype", {"-s", "600000"});
    ASSERT_TRUE(keyboard.process().waitForStarted(10000));
    ASSERT_TRUE(desktop.open_target(dir / "pasted.png")) << "the target window got no focus";

    expect_auto_paste_lands(desktop, dir.path(), "wlroots (wtype)");
}

}  // namespace
}  // namespace zantrel
