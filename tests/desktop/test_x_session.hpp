#pragma once

#include <sys/types.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <functional>

#include <string>
#include <vector>

namespace zantrel::testing {

// A private X server (Xvfb on a free display) with a tray host (trayer) for the length of a
// test program, or with the tray host started and stopped by the test. DISPLAY points at it
// while it runs. POSIX only.
class XSession {
public:
    explicit XSession(bool with_tray_host = true, const std::string& screen = "1024x768x24");
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // Starts trayer, or stops it and waits until it has gone.
    void start_tray_host();
    void stop_tray_host();
    // A desktop as users have it: a window manager (openbox) and a panel of PANEL_HEIGHT
    // pixels along the bottom edge that holds the tray and that windows must leave free.
    // False when the window manager did not announce the work area the panel leaves.
    bool start_desktop();
    static constexpr int PANEL_HEIGHT = 40;
    int screen_height() const { return screen_height_; }

private:
    pid_t server_ = -1;
    pid_t tray_host_ = -1;
    pid_t window_manager_ = -1;
    int screen_height_ = 0;
    std::string display_;
};

// The windows that the tray host has embedded, as the X server lists them (hexadecimal ids).
std::vector<std::string> embedded_tray_windows();

// Under AddressSanitizer with strict string checks, runs this program again without that one
// check, for it and the application it starts: libxkbcommon-x11, which Qt's X11 platform
// uses, reads keymap names with strndup from buffers without a terminating NUL, which the
// check reports as an overflow in the library. Elsewhere it does nothing.
void relax_strict_string_checks(char** argv);

// Starts the program itself, from the build tree, with `home` as its home folder.
void start_program(QProcess& program, const std::filesystem::path& home);

// The ids of the visible (mapped) windows of a process.
QStringList visible_windows(qint64 pid);

// The names the X server holds for the visible windows of a process, as a window manager
// shows them.
QStringList visible_window_names(qint64 pid);

// Runs a program to its end with its output discarded; its exit status, or -1.
int run_quietly(const std::vector<std::string>& words);

// The main of a test program whose tests need a desktop: an X session of `screen` (for
// example "1280x800x24") with its window manager and panel, then a QApplication on it, then
// the tests. `with_app` runs once the application exists. 1 when the desktop can't start.
int run_tests_on_desktop(int argc, char** argv, const std::string& screen,
                         const std::function<void()>& with_app = {});

}  // namespace zantrel::testing
