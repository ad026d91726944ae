#pragma once

// A headless Wayland desktop of the test's own: a runtime folder, a session bus that starts
// the desktop's portal on demand, the compositor, and a target window with the focus. Every
// wait is bounded; a compositor that doesn't come up is tried again, then the test fails.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "private_bus.hpp"
#include "test_paste_display.hpp"

namespace zantrel::testing {

// How often a compositor start is tried: on a busy machine one may hang at its start.
inline constexpr int COMPOSITOR_ATTEMPTS = 3;
inline constexpr auto COMPOSITOR_START_LIMIT = std::chrono::seconds(20);
inline constexpr auto WINDOW_FOCUS_LIMIT = std::chrono::seconds(20);

class WaylandDesktop {
public:
    // `desktop` is XDG_CURRENT_DESKTOP. The environment is the test's until `env` is restored.
    // `socket` is the compositor's: a name in the runtime folder, or a whole path where the
    // compositor chooses its own name in a folder of its own.
    WaylandDesktop(const fs::path& dir, EnvGuard& env, const std::string& desktop,
                   std::string socket = {})
        : dir_(dir),
          socket_(socket.empty() ? "zantrel-" + desktop + "-" + std::to_string(::getpid())
                                 : std::move(socket)) {
        const fs::path runtime = dir / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        fs::create_directories(dir / "config");
        runtime_ = runtime;
        env.set("XDG_RUNTIME_DIR", runtime.string());
        env.set("XDG_CONFIG_HOME", (dir / "config").string());
        env.set("XDG_CURRENT_DESKTOP", desktop);
        env.set("XDG_SESSION_TYPE", "wayland");
        env.set("WAYLAND_DISPLAY", socket_);
        env.set("QT_QPA_PLATFORM", "wayland");
        env.set("DISPLAY", std::nullopt);
        // Services the bus starts get the environment above.
        bus_.emplace(BusKind::session);
        env.set("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    }

    bool bus_ready() const { return !bus_->address().empty(); }
    const std::string& socket() const { return socket_; }

    // Starts the compositor until its socket appears; false after the last attempt.
    // `ready`, where given, says when the compositor answers beyond its socket.
    bool start_compositor(
        const QString& program, const QStringList& args,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const std::function<bool()>& ready = {}) {
        const fs::path socket = runtime_ / socket_;  // a whole path stays as it is
        for (int attempt = 0; attempt < COMPOSITOR_ATTEMPTS; ++attempt) {
            compositor_.emplace();
            QProcess& p = compositor_->process();
            p.setProcessEnvironment(environment);
            p.setStandardOutputFile(QString::fromStdString((dir_ / "compositor.log").string()),
                                    QIODevice::Append);
            p.setStandardErrorFile(QString::fromStdString((dir_ / "compositor.log").string()),
                                   QIODevice::Append);
            p.start(program, args);
            if (p.waitForStarted(10000) &&
                wait_until([&] { return fs::exists(socket) || p.state() == QProcess::NotRunning; },
                           COMPOSITOR_START_LIMIT) &&
                fs::exists(socket) && p.state() == QProcess::Running &&
                (!ready || wait_until(ready, COMPOSITOR_START_LIMIT)))
                return true;
            compositor_.reset();
            std::error_code ignored;
            fs::remove(socket, ignored);
            fs::remove(socket.string() + ".lock", ignored);
        }
        return false;
    }

    // Opens the target window and waits until it has the keyboard focus, or only until it is
    // on screen where the desktop has no keyboard yet.
    bool open_target(const fs::path& out, const char* until = "focused") {
        target_.emplace();
        QProcess& p = target_->process();
        p.start(QStringLiteral(ZANTREL_PASTE_TARGET), {QString::fromStdString(out.string())});
        if (!p.waitForStarted(10000)) return false;
        return wait_for_target_line(until, WINDOW_FOCUS_LIMIT).has_value();
    }

    // The next line of the target that starts with `word`, within `limit`.
    std::optional<QByteArray> wait_for_target_line(const char* word,
                                                   std::chrono::milliseconds limit) {
        std::optional<QByteArray> found;
        wait_until(
            [&] {
                QProcess& p = target_->process();
                p.waitForReadyRead(50);
                target_output_ += p.readAllStandardOutput();
                int end;
                while ((end = target_output_.indexOf('\n')) >= 0) {
                    const QByteArray line = target_output_.left(end);
                    target_output_.remove(0, end + 1);
                    target_lines_ += line + '\n';
                    if (line.startsWith(word)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

    // Every line the target has written so far.
    std::string target_lines() const { return target_lines_.toStdString(); }
    std::string compositor_log() const { return read_file(dir_ / "compositor.log"); }

private:
    fs::path dir_;
    fs::path runtime_;
    std::string socket_;
    std::optional<PrivateBus> bus_;
    std::optional<Background> compositor_;
    std::optional<Background> target_;
    QByteArray target_output_;
    QByteArray target_lines_;
};

}  // namespace zantrel::testing
