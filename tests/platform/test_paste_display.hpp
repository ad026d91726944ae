#pragma once

// A private X server (Xvfb) and a Wayland compositor nested in it, for the real clipboard
// tests. Each is ended when its object goes away.

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <QProcess>
#include <QStringList>

#include "test_paste_support.hpp"

namespace zantrel::testing {

// Runs a program to its end and answers what it wrote to standard output.
inline QByteArray output_of(const QString& program, const QStringList& args, int limit_ms = 10000) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(limit_ms)) {
        process.kill();
        process.waitForFinished(-1);
        return {};
    }
    return process.readAllStandardOutput();
}

// Waits until `ready` holds, for at most `limit`.
template <typename Ready>
bool wait_until(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class Background {
public:
    Background() = default;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(-1);
            }
        }
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// Xvfb on a free display number, chosen by the server itself.
class XServer {
public:
    XServer() {
        QProcess& p = server_.process();
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        if (!p.waitForStarted(10000)) return;
        QByteArray line;
        wait_until([&] {
            p.waitForReadyRead(100);
            line += p.readAllStandardOutput();
            return line.contains('\n') || p.state() == QProcess::NotRunning;
        });
        if (line.contains('\n')) display_ = ":" + line.trimmed().toStdString();
    }
    // ":N", or empty when the server didn't start.
    const std::string& display() const { return display_; }

private:
    Background server_;
    std::string display_;
};

// An xev window that takes the keyboard focus and reports the keys it receives.
class KeyWatcher {
public:
    // False when the window did not appear.
    bool start() {
        xev_.process().start("xev", {"-event", "keyboard", "-name", "zantrel-paste-target"});
        if (!xev_.process().waitForStarted(10000)) return false;
        QByteArray id;
        if (!wait_until([&] {
                // Only a mapped window can take the focus.
                id = output_of("xdotool",
                               {"search", "--onlyvisible", "--name", "zantrel-paste-target"})
                         .trimmed();
                return !id.isEmpty();
            }))
            return false;
        const QByteArray window = id.split('\n')[0];
        return wait_until([&] {
            output_of("xdotool", {"windowfocus", QString::fromLatin1(window)});
            return output_of("xdotool", {"getwindowfocus"}).trimmed() == window;
        });
    }

    // Whether V was pressed with Ctrl held (state bit 0x4), waiting a little for it.
    bool saw_ctrl_v() {
        static const std::regex CTRL_V(
            R"(KeyPress event(?:(?!\n\n)[\s\S])*state 0x4, keycode \d+ \(keysym 0x76, v\))");
        return wait_until(
            [&] {
                xev_.process().waitForReadyRead(100);
                events_ += xev_.process().readAllStandardOutput();
                return std::regex_search(events_.toStdString(), CTRL_V);
            },
            std::chrono::seconds(10));
    }
    std::string events() const { return events_.toStdString(); }

private:
    Background xev_;
    QByteArray events_;
};

}  // namespace zantrel::testing
