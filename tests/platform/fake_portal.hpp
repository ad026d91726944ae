#pragma once

// A stand-in for the desktop portal's remote-desktop interface on a private session bus: it
// answers requests the way xdg-desktop-portal does (a reply with the request's path, then a
// Response signal on it) and records what it was asked.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "private_bus.hpp"

namespace zantrel::testing {

class FakeRemoteDesktop : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableDeviceTypes READ device_types)

public:
    struct Asked {
        int sessions = 0;
        int starts = 0;
        std::vector<QVariantMap> selections;
        std::vector<std::pair<int, uint>> keys;
    };

    FakeRemoteDesktop(unsigned version, uint device_types)
        : version_(version), device_types_(device_types) {}

    uint version() const { return version_; }
    uint device_types() const { return device_types_; }

    // What Start answers next: 0 allowed, 1 refused by the user; `hold` keeps the answer back
    // until release_start.
    void answer_start(uint code, bool hold = false) {
        std::lock_guard lock(mutex_);
        start_code_ = code;
        hold_ = hold;
    }
    Asked asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    // Joins the bus at `address` as the portal, on a thread of its own.
    bool serve(const std::string& address) {
        moveToThread(&thread_);
        thread_.start();
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("fake-portal-%1").arg(++serial);
        bool ok = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                bus_ = std::make_unique<QDBusConnection>(
                    QDBusConnection::connectToBus(QString::fromStdString(address), name_));
                ok = bus_->registerObject(
                         QStringLiteral("/org/freedesktop/portal/desktop"), this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
                     bus_->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
    void stop() {
        QThread* const home = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(
            this,
            [this, home] {
                bus_.reset();
                QDBusConnection::disconnectFromBus(name_);
                moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ~FakeRemoteDesktop() override {
        if (thread_.isRunning()) stop();
    }

    // The session ends as the portal says so (Closed), or silently (the compositor restarted
    // and the portal forgot it).
    void end_sessions(bool say_closed) {
        QMetaObject::invokeMethod(
            this,
            [this, say_closed] {
                std::lock_guard lock(mutex_);
                for (const QString& session : sessions_)
                    if (say_closed)
                        bus_->send(QDBusMessage::createSignal(
                            session, QStringLiteral("org.freedesktop.portal.Session"),
                            QStringLiteral("Closed")));
                sessions_.clear();
            },
            Qt::BlockingQueuedConnection);
    }
    void release_start() {
        QMetaObject::invokeMethod(
            this, [this] { respond(held_path_, start_code_, held_); },
            Qt::BlockingQueuedConnection);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        std::lock_guard lock(mutex_);
        ++asked_.sessions;
        const QString session =
            QStringLiteral("/org/freedesktop/portal/desktop/session/s%1").arg(asked_.sessions);
        sessions_.insert(session);
        return answer(options, 0, {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options) {
        std::lock_guard lock(mutex_);
        asked_.selections.push_back(options);
        return answer(options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options) {
        std::lock_guard lock(mutex_);
        ++asked_.starts;
        QVariantMap results{{QStringLiteral("devices"), uint(1)}};
        if (version_ >= 2)
            results.insert(QStringLiteral("restore_token"),
                           QStringLiteral("token-%1").arg(asked_.starts));
        if (!hold_) return answer(options, start_code_, results);
        held_path_ = request_path(options);
        held_ = results;
        return QDBusObjectPath(held_path_);
    }
    void NotifyKeyboardKeycode(const QDBusObjectPath& session, const QVariantMap&, int keycode,
                               uint state) {
        std::lock_guard lock(mutex_);
        if (!sessions_.count(session.path())) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no such session"));
            return;
        }
        // As the real portal does, each key is handed on when the portal gets round to it,
        // so a key sent before the previous one is answered may overtake it.
        setDelayedReply(true);
        const QDBusMessage call = message();
        const int delay_ms = notified_++ % 2 == 0 ? 20 : 0;
        QTimer::singleShot(delay_ms, this, [this, call, keycode, state] {
            {
                std::lock_guard later(mutex_);
                asked_.keys.emplace_back(keycode, state);
            }
            bus_->send(call.createReply());
        });
    }

private:
    QString request_path(const QVariantMap& options) {
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
               QLatin1Char('/') + options.value(QStringLiteral("handle_token")).toString();
    }
    // The reply goes first; the Response follows it, as from the real portal.
    QDBusObjectPath answer(const QVariantMap& options, uint code, const QVariantMap& results) {
        const QString path = request_path(options);
        QTimer::singleShot(0, this, [this, path, code, results] { respond(path, code, results); });
        return QDBusObjectPath(path);
    }
    void respond(const QString& path, uint code, const QVariantMap& results) {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << code << results;
        bus_->send(signal);
    }

    const unsigned version_;
    const uint device_types_;
    QThread thread_;
    QString name_;
    std::unique_ptr<QDBusConnection> bus_;
    std::mutex mutex_;
    Asked asked_;
    std::set<QString> sessions_;
    uint start_code_ = 0;
    int notified_ = 0;
    bool hold_ = false;
    QString held_path_;
    QVariantMap held_;
};

}  // namespace zantrel::testing
