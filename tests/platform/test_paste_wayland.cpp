// The real Wayland clipboard: wl-copy against weston, nested in a private Xvfb so that it has
// a seat (its headless backend has none, and wl-copy needs one). The keystroke falls through
// the routes weston doesn't offer (no portal on the session's bus, no virtual keyboard for
// wtype) to ydotool, whose service needs /dev/uinput: a stand-in on PATH records how it was
// run, beside a socket where its service would listen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include "desktop/platform/paste.hpp"
#include "private_bus.hpp"
#include "test_paste_display.hpp"

namespace zantrel {
namespace {

using namespace testing;

TEST(WaylandPaste, PutsTheUprightPhotoOnTheClipboardAndRunsYdotool) {
    TestApplication app;
    TempDir dir;
    EnvGuard env;
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const fs::path runtime = dir / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string socket = "zantrel-test-" + std::to_string(::getpid());
    env.set("DISPLAY", x.display());
    env.set("XDG_RUNTIME_DIR", runtime.string());

    Background weston;
    weston.process().start("weston", {"--backend=x11-backend.so", "--use-pixman", "--idle-time=0",
                                      QString::fromStdString("--socket=" + socket)});
    ASSERT_TRUE(weston.process().waitForStarted(10000));
    ASSERT_TRUE(wait_until([&] { return fs::exists(runtime / socket); }));

    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    fs::create_directory(dir / "bin");
    write_program(dir / "bin", "wtype",
                  "echo 'Compositor does not support the virtual keyboard protocol' >&2; exit 1");
    write_program(dir / "bin", "ydotool", "echo \"$*\" > '" + (dir / "ydotool.log").string() + "'");
    const fs::path socket_path = runtime / ".ydotool_socket";
    ASSERT_TRUE(listening_socket(socket_path));
    env.set("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
    env.set("WAYLAND_DISPLAY", socket);
    env.set("XDG_SESSION_TYPE", "wayland");

    write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
    ASSERT_TRUE(paste_image(dir / "photo.jpg").pasted());
    EXPECT_EQ(read_file(dir / "ydotool.log"), "key 29:1 47:1 29:0 47:0\n");

    EXPECT_TRUE(output_of("wl-paste", {"--list-types"}).contains("image/png"));
    const QImage image = QImage::fromData(output_of("wl-paste", {"--type", "image/png"}), "PNG");
    ASSERT_EQ(image.size(), QSize(32, 64));
    EXPECT_TRUE(near(image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(image.pixel(16, 56), Qt::blue));
}

}  // namespace
}  // namespace zantrel
