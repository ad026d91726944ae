/*
 * Runs a private X server and its helper programs as child processes and looks at that display by
 * parsing what xprop, xwininfo and xdotool print. The server comes first, because the display
 * number it reports goes into DISPLAY, which the children started later inherit. A window manager
 * and a panel can follow, and the destructor ends these clients before the server. The desktop
 * main prepares the environment before it creates the QApplication, since Qt picks its platform
 * and display at that point.
 */
#include "test_x_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "desktop/qt_text.hpp"

extern char** environ;

namespace zantrel::testing {
namespace {

// Looks the program up on PATH and returns its pid, or -1 when it could not be started. `words`
// needs at least the program name, and the caller has to reap the child, through stop() or
// waitpid.
pid_t spawn(const std::vector<std::string>& words, bool quiet) {
    std::vector<char*> argv;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawnp returns the error instead of setting errno, and may leave pid unspecified on
    // failure, hence the reset to -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a child and reaps it, so on return it is gone. The guard matters: kill() with 0 signals the
// whole process group and with -1 every process it may reach.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Reads the display number that Xvfb writes once it accepts connections.
std::string read_display(int fd) {
    // Reads byte by byte up to the newline, so "99\n" gives ":99". Each byte may take 15 seconds;
    // a timeout or end of file before a digit gives an empty string.
    std::string number;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 15000) > 0) {
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace

XSession::XSession(bool with_tray_host, const std::string& screen) {
    // "WIDTHxHEIGHTxDEPTH"
    screen_height_ = std::atoi(screen.substr(screen.find('x') + 1).c_str());
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        true);
    // With the parent's copy of the write end closed, an Xvfb that exits early shows as end of
    // file instead of a 15-second wait.
    close(fds[1]);
    display_ = server_ > 0 ? read_display(fds[0]) : std::string();
    close(fds[0]);
    // An empty display_ is what running() reports as failure.
    if (display_.empty()) return;
    setenv("DISPLAY", display_.c_str(), 1);
    if (with_tray_host) start_tray_host();
}

XSession::~XSession() {
    stop(tray_host_);
    stop(window_manager_);
    stop(server_);
}

void XSession::start_tray_host() {
    if (tray_host_ > 0) return;
    tray_host_ = spawn(
        {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"},
        true);
}

namespace {

// A property of the root window as xprop prints it: "NAME(TYPE) = VALUE" or, for a window,
// "NAME(WINDOW): window id # ID"; "NAME:  not found." when it is not set.
QString root_property(const char* name) {
    QProcess xprop;
    xprop.start("xprop", {"-root", name});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// Waits up to `seconds` for `ready`.
template <class Ready>
bool wait_for(Ready ready, int seconds) {
    // Polls ten times a second; the time `ready` itself takes comes on top of `seconds`.
    for (int tries = 0; tries < seconds * 10; ++tries) {
        if (ready()) return true;
        usleep(100000);
    }
    return false;
}

}  // namespace

bool XSession::start_desktop() {
    // The window manager first, so that it sees the panel appear and leaves its room free. On
    // a loaded machine it has been seen not to come up at all: it is then started again.
    const auto managing = [] {
        return root_property("_NET_SUPPORTING_WM_CHECK").contains("window id");
    };
    // A second call keeps a window manager that still answers and only renews the panel.
    bool managed = window_manager_ > 0 && managing();
    for (int attempt = 0; attempt < 3 && !managed; ++attempt) {
        // Does nothing on the first attempt of a fresh session; later it removes the silent one,
        // as only one window manager can hold a display.
        stop(window_manager_);
        window_manager_ = spawn({"openbox", "--sm-disable"}, true);
        managed = wait_for(managing, 20);
    }
    if (!managed) {
        std::fprintf(stderr, "openbox did not take the display %s\n", display_.c_str());
        return false;
    }
    const auto announced = [this] {
        // The property lists x, y, width and height for each desktop, so the fourth number is the
        // first desktop's height. On an 800-pixel screen, 760 shows that the 40-pixel panel was
        // counted, while 800 means it was not.
        const QStringList numbers =
            root_property("_NET_WORKAREA").section('=', 1).split(',', Qt::SkipEmptyParts);
        return numbers.size() >= 4 && numbers[3].trimmed().toInt() > 0 &&
               numbers[3].trimmed().toInt() < screen_height();
    };
    // The window manager publishes the work area once it knows the panel. A window manager
    // still starting up on a loaded machine can miss the panel: it is then started again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Also replaces a tray host from start_tray_host(), which sits at the top edge and is
        // started without the strut options.
        stop_tray_host();
        tray_host_ = spawn(
            {"trayer", "--edge", "bottom", "--SetPartialStrut", "true", "--SetDockType", "true",
             "--widthtype", "percent", "--width", "100", "--height", std::to_string(PANEL_HEIGHT)},
            true);
        if (wait_for(announced, 15)) return true;
    }
    return false;
}

void XSession::stop_tray_host() {
    stop(tray_host_);
    // Lets start_tray_host() start a new one, and keeps the destructor from signalling a pid the
    // system may have given to another process.
    tray_host_ = -1;
}

std::vector<std::string> embedded_tray_windows() {
    QProcess lister;
    lister.start("xwininfo", {"-root", "-tree"});
    lister.waitForFinished(10000);
    std::istringstream lines(lister.readAllStandardOutput().toStdString());
    std::vector<std::string> found;
    std::string line;
    // The tree shows nesting by indentation, three spaces a level. With the panel at 5, sockets
    // are at 8 and icon windows at 11, which is the panel's indent plus 6; a line back at 5 or
    // less ends the panel's subtree.
    std::size_t panel_indent = std::string::npos;
    while (std::getline(lines, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
            panel_indent = indent;
            continue;
        }
        if (panel_indent == std::string::npos) continue;
        if (indent <= panel_indent) break;
        // Inside the panel: a socket window per icon, the icon's own window inside it.
        if (line[indent] == '0' && indent >= panel_indent + 6)
            found.push_back(line.substr(indent, line.find(' ', indent) - indent));
    }
    return found;
}

void start_program(QProcess& program, const std::filesystem::path& home) {
    // Starts from this process's environment so that DISPLAY and the Qt platform carry over; only
    // HOME differs.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path_to_qstring(home));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + "/../zantrel", {});
}

QStringList visible_windows(qint64 pid) {
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    search.waitForFinished(10000);
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QStringList visible_window_names(qint64 pid) {
    QStringList names;
    // A window without a name still adds an empty entry, so the list has one name per window
    // found.
    for (const QString& window : visible_windows(pid)) {
        QProcess name;
        name.start("xdotool", {"getwindowname", window});
        name.waitForFinished(10000);
        names << QString::fromUtf8(name.readAllStandardOutput()).trimmed();
    }
    return names;
}

int run_quietly(const std::vector<std::string>& words) {
    const pid_t pid = spawn(words, true);
    if (pid <= 0) return -1;
    int status = 0;
    // A program ended by a signal has no exit status and counts as -1 too.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void relax_strict_string_checks([[maybe_unused]] char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string strict = "strict_string_checks=1";
    if (options == nullptr) return;
    std::string relaxed = options;
    const std::size_t at = relaxed.find(strict);
    // Also ends the recursion: the restarted program finds the option already at 0 and carries on.
    if (at == std::string::npos) return;
    relaxed.replace(at, strict.size(), "strict_string_checks=0");
    setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
    // AddressSanitizer reads its options at startup, so only a fresh start applies the change.
    // execv returns only on failure, and the tests then run with the check still on.
    execv("/proc/self/exe", argv);
#endif
}

int run_tests_on_desktop(int argc, char** argv, const std::string& screen,
                         const std::function<void()>& with_app) {
    // Has to come before the X session: exec runs no destructors, so an Xvfb already started would
    // be left behind.
    relax_strict_string_checks(argv);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_SESSION_TYPE", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    // No tray host here, as start_desktop() brings its own panel. Being declared before the
    // QApplication, the session outlives it and Qt can disconnect from a live server.
    XSession x(false, screen);
    if (!x.running()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    if (!x.start_desktop()) {
        std::fprintf(stderr, "the window manager did not announce the panel's work area\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (with_app) with_app();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace zantrel::testing
