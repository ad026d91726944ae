// GNOME on Wayland: a headless gnome-shell with a system bus and a session bus of the test's
// own, the desktop portal with its GNOME back-end, and a Qt window. The portal asks for
// consent once per run (GNOME 43 remembers nothing); the test answers through the
// accessibility tree, as a user would, and then every photo is pasted without a dialog. A
// session lost between photos is asked for again within the next paste, whose keys still
// reach the window. A refused dialog leaves the photo "not pasted", the reason saying the
// desktop refused.
#include <gtest/gtest.h>

#include <thread>

#include "desktop/platform/paste_keys.hpp"
#include "wayland_paste_check.hpp"

namespace zantrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Runs the dialog answerer; true when it did what was asked.
bool consent(const char* answer, int seconds) {
    QProcess script;
    script.start("/usr/bin/python3", {ZANTREL_ANSWER_CONSENT, answer, QString::number(seconds)});
    if (!script.waitForFinished((seconds + 20) * 1000)) {
        script.kill();
        script.waitForFinished(5000);
        return false;
    }
    return script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

bool mutter_answers() {
    return output_of("dbus-send",
                     {"--session", "--print-reply", "--dest=org.gnome.Mutter.RemoteDesktop",
                      "/org/gnome/Mutter/RemoteDesktop", "org.freedesktop.DBus.Peer.Ping"},
                     3000)
        .contains("method return");
}

TEST(GnomePaste, OneConsentPerRunThenEveryPhotoIsPastedAndARefusalIsReported) {
    TestApplication app;
    TempDir dir;
    EnvGuard env;
    // gnome-shell wants a system bus (logind, accounts); one of the test's own serves.
    PrivateBus system_bus(BusKind::system);
    ASSERT_FALSE(system_bus.address().empty()) << "dbus-daemon did not start";
    env.set("DBUS_SYSTEM_BUS_ADDRESS", system_bus.address());
    WaylandDesktop desktop(dir.path(), env, "GNOME");
    ASSERT_TRUE(desktop.bus_ready()) << "dbus-daemon did not start";

    // It sometimes hangs at its start: it is ready once mutter's remote desktop answers.
    ASSERT_TRUE(desktop.start_compositor(
        "gnome-shell",
        {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "800x600", "--wayland-display",
         QString::fromStdString(desktop.socket())},
        QProcessEnvironment::systemEnvironment(), mutter_answers))
        << "gnome-shell did not start:\n"
        << desktop.compositor_log();
    // Headless mutter has no keyboard, and without one no window has the focus and wl-copy
    // finds no seat to copy on: a virtual one stays for the test, as a real one would.
    Background keyboard;
    keyboard.process().start("/usr/bin/python3", {ZANTREL_MUTTER_KEYBOARD});
    ASSERT_TRUE(wait_until([&] {
        keyboard.process().waitForReadyRead(100);
        return keyboard.process().readAllStandardOutput().contains("ready");
    })) << "mutter gave no virtual keyboard";
    const auto press_escape = [&] {
        keyboard.process().write("1\n");
        keyboard.process().waitForBytesWritten(5000);
    };
    // GNOME starts in its overview, which keeps the focus: Escape leaves it.
    press_escape();

    // At the program's start with auto-paste on the dialog comes, before the user turns to
    // the window a photo is meant for.
    prepare_paste_keystroke(true);
    ASSERT_TRUE(consent("share", 40)) << "no consent dialog to answer";
    ASSERT_TRUE(desktop.open_target(dir / "pasted.png", "exposed")) << "no target window";
    bool focused = desktop.wait_for_target_line("focused", 4s).has_value();
    for (int attempt = 0; attempt < 4 && !focused; ++attempt) {
        press_escape();
        focused = desktop.wait_for_target_line("focused", 4s).has_value();
    }
    ASSERT_TRUE(focused) << "the target window got no focus";
    expect_auto_paste_lands(desktop, dir.path(), "GNOME (portal)");
    EXPECT_TRUE(consent("absent", 1)) << "the dialog came again within the run";

    // A session lost between photos is opened again by the next paste, whose dialog takes the
    // focus: the paste waits for the answer, and the keys land in the window, not the dialog.
    prepare_paste_keystroke(false);
    bool answered = false;
    std::thread answerer([&] { answered = consent("share", 40); });
    const PasteResult reopened = paste_image(dir / "photo.jpg");
    answerer.join();
    EXPECT_TRUE(answered) << "no consent dialog within the paste";
    EXPECT_TRUE(reopened.pasted());
    EXPECT_TRUE(desktop.wait_for_target_line("pasted", PASTE_SEEN_LIMIT))
        << "the keys went elsewhere; the window wrote:\n"
        << desktop.target_lines();

    // Auto-paste off and on again asks again; the user refuses this time.
    prepare_paste_keystroke(false);
    prepare_paste_keystroke(true);
    ASSERT_TRUE(consent("cancel", 40)) << "no consent dialog to refuse";
    write_file(dir / "second.jpg", sideways_jpeg().toStdString());
    const PasteResult refused = paste_image(dir / "second.jpg");
    EXPECT_EQ(refused.reason, PasteReason::keystroke_refused);
    EXPECT_EQ(refused.tool, "remote desktop portal");
}

}  // namespace
}  // namespace zantrel
