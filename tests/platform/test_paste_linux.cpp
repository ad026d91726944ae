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

class LinuxPaste : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir / "photo.jpg", sideways_jpeg().toStdString());
        env.set("PATH", (dir / "bin").string());
        env.set("XDG_SESSION_TYPE", std::nullopt);
        fs::create_directory(dir / "bin");
        // On Wayland, with no portal and no wtype here, ydotool presses the keys where its
        // service listens.
        ASSERT_TRUE(listening_socket(dir / "ydotool.socket"));
        env.set("YDOTOOL_SOCKET", (dir / "ydotool.socket").string());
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
    const std::vector<Case> cases = {
        {std::nullopt, "xclip -selection clipboard -t image/png\nxdotool key ctrl+v\n"},
        {"x11", "xclip -selection clipboard -t image/png\nxdotool key ctrl+v\n"},
        {"tty", "xclip -selection clipboard -t image/png\nxdotool key ctrl+v\n"},
        {"Wayland", "wl-copy --type image/png\nydotool key 29:1 47:1 29:0 47:0\n"},
        {"WAYLAND", "wl-copy --type image/png\nydotool key 29:1 47:1 29:0 47:0\n"},
    };
    for (const char* name : {"xclip", "xdotool", "wl-copy", "ydotool"}) tool(name);
    for (const auto& c : cases) {
        fs::remove(dir / "calls");
        env.set("XDG_SESSION_TYPE", c.session);
        EXPECT_TRUE(_paste_linux(dir / "photo.jpg").pasted()) << c.session.value_or("unset");
        EXPECT_EQ(calls(), c.calls) << c.session.value_or("unset");
    }
}

TEST_F(LinuxPaste, GivesTheClipboardToolTheUprightPhotoAsPng) {
    tool("xclip");
    tool("xdotool");
    ASSERT_TRUE(_paste_linux(dir / "photo.jpg").pasted());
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

// What the status line is told: the tool and the package that provides it.
void expect_reason(const PasteResult& result, PasteReason reason, const std::string& tool,
                   const std::string& package, const std::string& what) {
    EXPECT_EQ(result.reason, reason) << what;
    EXPECT_EQ(result.tool, tool) << what;
    EXPECT_EQ(result.package, package) << what;
}

TEST_F(LinuxPaste, NoKeystrokeWithoutTheClipboardStep) {
    tool("xdotool");
    expect_reason(_paste_linux(dir / "photo.jpg"), PasteReason::tool_missing, "xclip", "xclip",
                  "clipboard tool missing");
    tool("xclip", 1);
    expect_reason(_paste_linux(dir / "photo.jpg"), PasteReason::tool_failed, "xclip", "xclip",
                  "clipboard tool failing");
    EXPECT_EQ(calls(), "xclip -selection clipboard -t image/png\n");
}

// Each tool of each session, missing or failing, is named with the package to install.
TEST_F(LinuxPaste, AMissingOrFailingToolIsNamedWithItsPackage) {
    struct Case {
        std::string session, clipboard, keystroke, failing, package;
        PasteReason reason;
    };
    const std::vector<Case> cases = {
        {"x11", "xclip", "", "xdotool", "xdotool", PasteReason::tool_missing},
        {"x11", "xclip", "xdotool", "xdotool", "xdotool", PasteReason::tool_failed},
        {"wayland", "", "ydotool", "wl-copy", "wl-clipboard", PasteReason::tool_missing},
        {"wayland", "wl-copy", "ydotool", "wl-copy", "wl-clipboard", PasteReason::tool_failed},
        // No keystroke route at all: wtype is what a wlroots desktop needs.
        {"wayland", "wl-copy", "", "wtype", "wtype", PasteReason::tool_missing},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "bin");
        fs::create_directory(dir / "bin");
        env.set("XDG_SESSION_TYPE", c.session);
        for (const std::string& name : {c.clipboard, c.keystroke})
            if (!name.empty()) tool(name, name == c.failing ? 1 : 0);
        expect_reason(_paste_linux(dir / "photo.jpg"), c.reason, c.failing, c.package,
                      c.session + " " + c.failing);
    }
}

TEST_F(LinuxPaste, AHangingToolIsEndedAtTheLimit) {
    tool("xdotool");
    write_program(dir / "bin", "xclip",
                  "echo $$ > '" + (dir / "pid").string() + "'\nexec /bin/sleep 60");
    expect_reason(_paste_linux(dir / "photo.jpg", 300ms), PasteReason::tool_failed, "xclip",
                  "xclip", "hanging");
    EXPECT_NE(::kill(std::stoi(read_file(dir / "pid")), 0), 0) << "still running";
    EXPECT_FALSE(fs::exists(dir / "calls")) << "keystroke tool ran";
}

TEST_F(LinuxPaste, APhotoThatCannotBeReadRunsNoTool) {
    tool("xclip");
    tool("xdotool");
    write_file(dir / "broken.jpg", "\xFF\xD8\xFF garbage");
    EXPECT_EQ(_paste_linux(dir / "broken.jpg").reason, PasteReason::photo_unreadable);
    EXPECT_EQ(_paste_linux(dir / "missing.jpg").reason, PasteReason::photo_unreadable);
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
    const std::vector<Case> cases = {
        {"the main window", 12345, "1", false},
        {"a dialog of the application", 99, "$PPID", false},
        {"another program's window", 99, "1", true},
    };
    env.set("XDG_SESSION_TYPE", std::string("x11"));
    for (const Case& c : cases) {
        fs::remove(dir / "calls");
        xdotool(c.pid);
        EXPECT_EQ(paste_image(dir / "photo.jpg", c.owner).reason,
                  c.pasted ? PasteReason::pasted : PasteReason::own_window)
            << c.what;
        EXPECT_EQ(calls().find("xclip") != std::string::npos, c.pasted) << c.what << calls();
        EXPECT_EQ(calls().find("key ctrl+v") != std::string::npos, c.pasted) << c.what << calls();
    }

    env.set("XDG_SESSION_TYPE", std::string("wayland"));
    for (const bool own_in_front : {true, false}) {
        fs::remove(dir / "calls");
        note_own_window_active(own_in_front);
        EXPECT_EQ(paste_image(dir / "photo.jpg", 0).reason,
                  own_in_front ? PasteReason::own_window : PasteReason::pasted);
        EXPECT_EQ(calls().empty(), own_in_front) << calls();
    }
}

}  // namespace
}  // namespace zantrel
