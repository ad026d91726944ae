// The Linux paste with stand-ins for the clipboard and keystroke tools, which record how they
// were run and what they were given.
#include <gtest/gtest.h>

#include <signal.h>

#include <QImage>

#include "desktop/platform/paste_linux.hpp"
#include "test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Runs the Linux paste and copy against shell scripts that take the place of the real tools and
// log their calls to one file. PATH holds nothing but the test's own bin directory, so a tool
// exists only if the test wrote it, and one left out counts as not installed. A test writes its
// tools, calls the paste or the copy, then looks at the log, whose line order is the order of the
// runs. The environment guard is declared after the directory and is therefore destroyed before
// it.
class LinuxPaste : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
        env.set("PATH", (dir / "bin").string());
        env.set("XDG_SESSION_TYPE", std::nullopt);
        fs::create_directory(dir / "bin");
    }

    // A stand-in that logs its words, keeps its standard input and ends with `status`.
    void tool(const std::string& name, int status = 0) {
        const std::string log = (dir / "calls").string();
        // The script calls /bin/cat by its full path because PATH does not lead there.
        write_program(dir / "bin", name,
                      "echo \"" + name + " $*\" >> '" + log + "'\n/bin/cat > '" +
                          (dir / (name + ".in")).string() + "'\nexit " + std::to_string(status));
    }
    std::string calls() { return read_file(dir / "calls"); }

    TempDir dir;
    EnvGuard env;
};

TEST_F(LinuxPaste, ChoosesTheToolsBySessionType) {
    struct Case {
        std::optional<std::string> session;
        std::string calls;
    };
    // Only wayland, in upper or lower case, selects wl-copy and ydotool; an unset variable and
    // other values such as tty fall to the X11 tools.
    const std::vector<Case> cases = {
        {std::nullopt, "xclip -selection clipboard -t image/png\nxdotool key ctrl+v\n"},
        {"x11", "xclip -selection clipboard -t image/png\nxdotool key ctrl+v\n"},
        {"tty", "xclip -selection clipboard -t image/png\nxdotool key ctrl+v\n"},
        {"Wayland", "wl-copy --type image/png\nydotool key 29:1 47:1 29:0 47:0\n"},
        {"WAYLAND", "wl-copy --type image/png\nydotool key 29:1 47:1 29:0 47:0\n"},
    };
    for (const char* name : {"xclip", "xdotool", "wl-copy", "ydotool"}) tool(name);
    for (const auto& c : cases) {
        // The tools append to the log, so it is removed before each case; removing a file that is
        // not there is no error.
        fs::remove(dir / "calls");
        env.set("XDG_SESSION_TYPE", c.session);
        EXPECT_TRUE(_paste_linux(dir / "photo.jpg")) << c.session.value_or("unset");
        EXPECT_EQ(calls(), c.calls) << c.session.value_or("unset");
    }
}

TEST_F(LinuxPaste, GivesTheClipboardToolTheUprightPhotoAsPng) {
    tool("xclip");
    tool("xdotool");
    ASSERT_TRUE(_paste_linux(dir / "photo.jpg"));
    const std::string png = read_file(dir / "xclip.in");
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(png), "PNG"));
    EXPECT_EQ(image.size(), QSize(32, 64));
    EXPECT_TRUE(near(image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(image.pixel(16, 56), Qt::blue));
    EXPECT_FALSE(image.hasAlphaChannel());
}

// The copy of a recent photo: the same clipboard step for each session, never a keystroke.
TEST_F(LinuxPaste, CopyRunsOnlyTheClipboardTool) {
    for (const char* name : {"xclip", "xdotool", "wl-copy", "ydotool"}) tool(name);
    for (const char* session : {"x11", "wayland"}) {
        fs::remove(dir / "calls");
        env.set("XDG_SESSION_TYPE", std::string(session));
        EXPECT_TRUE(copy_image(dir / "photo.jpg")) << session;
        EXPECT_EQ(calls(), std::string(session) == "x11"
                               ? "xclip -selection clipboard -t image/png\n"
                               : "wl-copy --type image/png\n");
    }
    // A second script of the same name replaces the first, so xclip now fails and the copy must
    // report it.
    tool("xclip", 1);
    env.set("XDG_SESSION_TYPE", std::string("x11"));
    EXPECT_FALSE(copy_image(dir / "photo.jpg"));
    EXPECT_FALSE(copy_image(dir / "missing.jpg"));
}

TEST_F(LinuxPaste, NoKeystrokeWithoutTheClipboardStep) {
    tool("xdotool");
    EXPECT_FALSE(_paste_linux(dir / "photo.jpg")) << "clipboard tool missing";
    tool("xclip", 1);
    EXPECT_FALSE(_paste_linux(dir / "photo.jpg")) << "clipboard tool failing";
    // One line for two attempts: the first found no xclip and logged nothing, the second logged
    // xclip and stopped before xdotool.
    EXPECT_EQ(calls(), "xclip -selection clipboard -t image/png\n");
}

TEST_F(LinuxPaste, AFailingKeystrokeToolMeansNotPasted) {
    tool("xclip");
    tool("xdotool", 1);
    EXPECT_FALSE(_paste_linux(dir / "photo.jpg"));
    EXPECT_EQ(calls(), "xclip -selection clipboard -t image/png\nxdotool key ctrl+v\n");
}

TEST_F(LinuxPaste, AHangingToolIsEndedAtTheLimit) {
    tool("xdotool");
    // exec lets sleep take over the shell's process, so the recorded pid is the one that has to be
    // gone afterwards.
    write_program(dir / "bin", "xclip",
                  "echo $$ > '" + (dir / "pid").string() + "'\nexec /bin/sleep 60");
    EXPECT_FALSE(_paste_linux(dir / "photo.jpg", 300ms));
    // Signal 0 only asks whether the process exists. A child that was ended but not waited for
    // would still answer 0, so this also proves that it was reaped.
    EXPECT_NE(::kill(std::stoi(read_file(dir / "pid")), 0), 0) << "still running";
    EXPECT_FALSE(fs::exists(dir / "calls")) << "keystroke tool ran";
}

TEST_F(LinuxPaste, APhotoThatCannotBeReadRunsNoTool) {
    tool("xclip");
    tool("xdotool");
    write_file(dir / "broken.jpg", "\xFF\xD8\xFF garbage");
    EXPECT_FALSE(_paste_linux(dir / "broken.jpg"));
    EXPECT_FALSE(_paste_linux(dir / "missing.jpg"));
    EXPECT_FALSE(fs::exists(dir / "calls"));
}

// The application's own window in front: the keystroke would go into the application, so
// nothing is copied or typed and the answer is "not pasted". On X11 the display says which
// window is active (an xdotool stand-in answers here: window 12345, whose process is this
// one or another); on Wayland the application's own focus tells.
TEST_F(LinuxPaste, NothingIsPastedIntoTheApplicationsOwnWindow) {
    tool("xclip");
    tool("wl-copy");
    tool("ydotool");
    // The pid is put into the script as text, so $PPID is expanded when the script runs and names
    // the process that started it, which is this test.
    const auto xdotool = [&](const std::string& pid) {
        write_program(dir / "bin", "xdotool",
                      "echo \"xdotool $*\" >> '" + (dir / "calls").string() + "'\n" +
                          "case \"$1\" in\n  getactivewindow) echo 12345 ;;\n" +
                          "  getwindowpid) echo " + pid + " ;;\nesac\nexit 0");
    };
    struct Case {
        const char* what;
        std::uintptr_t owner;
        std::string pid;
        bool pasted;
    };
    // Either sign is enough to refuse: in the first case the window matches the owner although pid
    // 1 is foreign, in the second 12345 is not 99 but the pid is this process. Only when both
    // differ is the photo pasted.
    const std::vector<Case> cases = {
        {"the main window", 12345, "1", false},
        {"a dialog of the application", 99, "$PPID", false},
        {"another program's window", 99, "1", true},
    };
    env.set("XDG_SESSION_TYPE", std::string("x11"));
    for (const Case& c : cases) {
        fs::remove(dir / "calls");
        xdotool(c.pid);
        EXPECT_EQ(paste_image(dir / "photo.jpg", c.owner), c.pasted) << c.what;
        // The window queries are logged too, so the log need not be empty after a refusal and is
        // searched for the clipboard and key calls instead.
        EXPECT_EQ(calls().find("xclip") != std::string::npos, c.pasted) << c.what << calls();
        EXPECT_EQ(calls().find("key ctrl+v") != std::string::npos, c.pasted) << c.what << calls();
    }

    env.set("XDG_SESSION_TYPE", std::string("wayland"));
    for (const bool own_in_front : {true, false}) {
        fs::remove(dir / "calls");
        note_own_window_active(own_in_front);
        EXPECT_EQ(paste_image(dir / "photo.jpg", 0), !own_in_front);
        EXPECT_EQ(calls().empty(), own_in_front) << calls();
    }
}

}  // namespace
}  // namespace zantrel
