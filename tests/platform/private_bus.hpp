#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>

#include <string>

namespace zantrel::testing {

// dbus-daemon on a socket of its own, ended with the object.
enum class BusKind {
    // Starts no service on demand, so the system's own portal never answers in place of a
    // stand-in.
    bare,
    // A session bus that starts the installed services (the portal and its back-ends).
    session,
    // A system bus of the test's own, with no services, for a desktop that wants one.
    system,
};

class PrivateBus {
public:
    explicit PrivateBus(BusKind kind = BusKind::bare) {
        QStringList args{"--nofork", "--print-address=1"};
        if (kind == BusKind::session) {
            args << "--session";
        } else {
            config_.setFileTemplate(QDir::tempPath() + "/zantrel-bus-XXXXXX.conf");
            if (!config_.open()) return;
            config_.write(QByteArray("<busconfig><type>") +
                          (kind == BusKind::system ? "system" : "session") +
                          "</type><listen>unix:tmpdir=/tmp</listen>"
                          "<policy context=\"default\"><allow send_destination=\"*\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
            config_.flush();
            args << "--config-file=" + config_.fileName();
        }
        daemon_.start("dbus-daemon", args);
        if (!daemon_.waitForStarted(10000)) return;
        for (int i = 0; i < 100 && !line_.contains('\n'); ++i) {
            daemon_.waitForReadyRead(100);
            line_ += daemon_.readAllStandardOutput();
        }
        address_ = line_.trimmed().toStdString();
    }
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    // Empty when the daemon didn't start.
    const std::string& address() const { return address_; }

private:
    QTemporaryFile config_;
    QProcess daemon_;
    QByteArray line_;
    std::string address_;
};

// The application object that Qt's D-Bus (and so the portal's keystroke) needs, as the
// program has one; for a test's lifetime.
class TestApplication {
public:
    TestApplication() : app_(argc_, argv_) {}

private:
    int argc_ = 1;
    char name_[16] = "zantrel-tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_;
};

}  // namespace zantrel::testing
