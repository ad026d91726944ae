#include "desktop/platform/portal_worker_linux.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <cstdlib>
#include <exception>

namespace zantrel {

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString REMOTE_DESKTOP = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString REQUEST = QStringLiteral("org.freedesktop.portal.Request");
const QString SESSION = QStringLiteral("org.freedesktop.portal.Session");
const char* const PORTAL_TOOL = "remote desktop portal";

constexpr unsigned KEYBOARD_DEVICE = 1;
// Until the user revokes it: the portal hands back a token that skips the dialog next time.
constexpr unsigned PERSIST_UNTIL_REVOKED = 2;
constexpr unsigned RESPONSE_CANCELLED = 1;
// A Start answered sooner than this showed no dialog.
constexpr std::chrono::milliseconds SHORTEST_DIALOG{100};
constexpr int KEY_CONTROL = 29;  // evdev KEY_LEFTCTRL
constexpr int KEY_V = 47;        // evdev KEY_V

// The portal back-end that brings the remote-desktop interface on this desktop, to name
// when it is missing; empty where no back-end of the desktop has one (wlroots).
std::string portal_package() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const QString name = QString::fromUtf8(desktop ? desktop : "").toUpper();
    if (name.contains(QLatin1String("GNOME"))) return "xdg-desktop-portal-gnome";
    if (name.contains(QLatin1String("KDE"))) return "xdg-desktop-portal-kde";
    return {};
}

QString object_path_text(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Answers that say for certain that the portal, or its remote-desktop interface, isn't there
// (rather than that it was slow to start).
bool definitely_missing(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownMethod:
        case QDBusError::UnknownProperty:
        // xdg-desktop-portal's answer for an interface that no back-end of this desktop has.
        case QDBusError::InvalidArgs:
            return true;
        default:
            return false;
    }
}

}  // namespace

PortalWorker::PortalWorker(std::shared_ptr<PortalTokenStore> tokens, PortalTimings timings)
    : tokens_(std::move(tokens)), timings_(timings), bus_(QString()) {
    // A child, so that it moves to the portal thread with the worker.
    open_timer_.setParent(this);
    open_timer_.setSingleShot(true);
    connect(&open_timer_, &QTimer::timeout, this, [this] {
        finish_opening(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL), State::idle);
    });
}

PortalWorker::~PortalWorker() {
    drop_session();
    if (!bus_.name().isEmpty()) QDBusConnection::disconnectFromBus(bus_.name());
}

bool PortalWorker::connect_bus() {
    if (bus_.isConnected()) return true;
    // A bus that went away (the session's bus restarted) is never connected again: a new
    // private connection is made in its place.
    if (!bus_.name().isEmpty()) QDBusConnection::disconnectFromBus(bus_.name());
    delete watcher_;
    watcher_ = nullptr;
    // Qt keeps connections by name for the whole process: each gets a name of its own.
    static std::atomic<unsigned> connections{0};
    const QString name = QStringLiteral("zantrel-portal-%1").arg(++connections);
    // The bus's address as the environment gives it now: the system library reads it once
    // per process, and a session's bus that was started again has a new one.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    bus_ = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                             : QDBusConnection::connectToBus(address, name);
    if (!bus_.isConnected()) return false;
    watcher_ = new QDBusServiceWatcher(PORTAL_SERVICE, bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& old_owner, const QString&) {
                // The portal's first start (it is started on demand) loses nothing.
                if (!old_owner.isEmpty()) on_portal_gone();
            });
    return true;
}

void PortalWorker::open(bool ask_again) {
    if (state_ == State::opening || state_ == State::open) return;
    if ((state_ == State::refused || state_ == State::unavailable) && !ask_again) return;
    state_ = State::opening;
    ++serial_;
    open_timer_.start(timings_.open_limit);
    if (!connect_bus()) {
        finish_opening(
            PasteResult::because(PasteReason::tool_missing, PORTAL_TOOL, portal_package()),
            State::idle);
        return;
    }
    read_properties();
}

void PortalWorker::read_properties() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        PORTAL_SERVICE, PORTAL_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    message << REMOTE_DESKTOP;
    auto* call = new QDBusPendingCallWatcher(
        bus_.asyncCall(message, static_cast<int>(timings_.call_limit.count())), this);
    const unsigned serial = serial_;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, serial](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (serial != serial_ || state_ != State::opening) return;
                const QDBusPendingReply<QVariantMap> reply = *finished;
                if (reply.isError()) {
                    const bool missing = definitely_missing(reply.error());
                    finish_opening(
                        PasteResult::because(
                            missing ? PasteReason::tool_missing : PasteReason::tool_failed,
                            PORTAL_TOOL, missing ? portal_package() : std::string()),
                        missing ? State::unavailable : State::idle);
                    return;
                }
                on_properties(reply.value());
            });
}

void PortalWorker::on_properties(const QVariantMap& properties) {
    version_ = properties.value(QStringLiteral("version")).toUInt();
    const unsigned types = properties.value(QStringLiteral("AvailableDeviceTypes")).toUInt();
    if ((types & KEYBOARD_DEVICE) == 0) {
        finish_opening(
            PasteResult::because(PasteReason::tool_missing, PORTAL_TOOL, portal_package()),
            State::unavailable);
        return;
    }
    const QString token = QStringLiteral("zantrel%1").arg(serial_);
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), token}};
    request(Step::create_session, QStringLiteral("CreateSession"), {options}, token);
}

void PortalWorker::request(Step step, const QString& method, const QList<QVariant>& args,
                           const QString& handle_token) {
    step_ = step;
    // The request's object path is known before the call, so the answer can't come before
    // anyone listens for it.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listen_for_response(PORTAL_PATH + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                        handle_token);
    QDBusMessage message =
        QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, REMOTE_DESKTOP, method);
    message.setArguments(args);
    auto* call = new QDBusPendingCallWatcher(
        bus_.asyncCall(message, static_cast<int>(timings_.call_limit.count())), this);
    const unsigned serial = serial_;
    const QString expected = request_path_;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, serial, step, expected](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (serial != serial_ || state_ != State::opening) return;
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    finish_opening(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL),
                                   State::idle);
                    return;
                }
                // Older portals chose the path themselves. The Response may also have come
                // first, and the next step be waiting on a path of its own.
                if (step_ == step && request_path_ == expected && reply.value().path() != expected)
                    listen_for_response(reply.value().path());
            });
}

void PortalWorker::listen_for_response(const QString& path) {
    const char* slot = SLOT(on_response(uint, QVariantMap));
    if (!request_path_.isEmpty())
        bus_.disconnect(PORTAL_SERVICE, request_path_, REQUEST, QStringLiteral("Response"), this,
                        slot);
    request_path_ = path;
    if (!path.isEmpty())
        bus_.connect(PORTAL_SERVICE, path, REQUEST, QStringLiteral("Response"), this, slot);
}

void PortalWorker::on_response(uint code, const QVariantMap& results) {
    if (state_ != State::opening) return;
    const Step step = step_;
    listen_for_response({});
    const QString token = QStringLiteral("zantrel%1s%2").arg(serial_).arg(static_cast<int>(step));
    if (step == Step::start && code == RESPONSE_CANCELLED) {
        finish_opening(PasteResult::because(PasteReason::keystroke_refused, PORTAL_TOOL),
                       State::refused);
        return;
    }
    if (code != 0) {
        finish_opening(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL), State::idle);
        return;
    }
    if (step == Step::create_session) {
        session_ = object_path_text(results.value(QStringLiteral("session_handle")));
        bus_.connect(PORTAL_SERVICE, session_, SESSION, QStringLiteral("Closed"), this,
                     SLOT(on_session_closed()));
        QVariantMap options{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("types"), KEYBOARD_DEVICE}};
        if (version_ >= 2) {
            options.insert(QStringLiteral("persist_mode"), PERSIST_UNTIL_REVOKED);
            const QString restore = tokens_->load();
            if (!restore.isEmpty()) options.insert(QStringLiteral("restore_token"), restore);
        }
        request(Step::select_devices, QStringLiteral("SelectDevices"),
                {QVariant::fromValue(QDBusObjectPath(session_)), options}, token);
    } else if (step == Step::select_devices) {
        started_.start();
        request(Step::start, QStringLiteral("Start"),
                {QVariant::fromValue(QDBusObjectPath(session_)), QString(),
                 QVariantMap{{QStringLiteral("handle_token"), token}}},
                token);
    } else if (step == Step::start) {
        if (results.contains(QStringLiteral("devices")) &&
            (results.value(QStringLiteral("devices")).toUInt() & KEYBOARD_DEVICE) == 0) {
            finish_opening(PasteResult::because(PasteReason::keystroke_refused, PORTAL_TOOL),
                           State::refused);
            return;
        }
        // The token is good once: the one of this session replaces the one it was asked with.
        const QString restore = results.value(QStringLiteral("restore_token")).toString();
        if (!restore.isEmpty()) {
            try {
                tokens_->save(restore);
            } catch (const std::exception&) {
                // Without the token the next start shows the dialog again; this session works.
            }
        }
        finish_opening(PasteResult::ok(), State::open);
    }
}

void PortalWorker::finish_opening(const PasteResult& result, State state) {
    open_timer_.stop();
    listen_for_response({});
    step_ = Step::none;
    if (state != State::open) {
        drop_session();
        last_failure_ = result;
    }
    state_ = state;
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    // A dialog that took the focus gives it back as it closes; the keys wait for that.
    const bool settle = state_ == State::open && started_.isValid() &&
                        started_.elapsed() >= SHORTEST_DIALOG.count();
    for (Waiting& w : waiting) {
        if (state_ != State::open)
            w.done(result);
        else if (settle)
            QTimer::singleShot(timings_.focus_settle, this,
                               [this, w = std::move(w)]() mutable { send_keys(std::move(w)); });
        else
            send_keys(std::move(w));
    }
}

void PortalWorker::drop_session() {
    if (session_.isEmpty()) return;
    bus_.disconnect(PORTAL_SERVICE, session_, SESSION, QStringLiteral("Closed"), this,
                    SLOT(on_session_closed()));
    if (bus_.isConnected())
        bus_.send(QDBusMessage::createMethodCall(PORTAL_SERVICE, session_, SESSION,
                                                 QStringLiteral("Close")));
    session_.clear();
}

void PortalWorker::close() {
    if (state_ == State::opening)
        finish_opening(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL), State::idle);
    drop_session();
    state_ = State::idle;
}

void PortalWorker::on_session_closed() {
    // The portal or the compositor ended the session: the next paste opens a new one.
    session_.clear();
    if (state_ == State::opening)
        finish_opening(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL), State::idle);
    else if (state_ == State::open)
        state_ = State::idle;
}

void PortalWorker::on_portal_gone() {
    session_.clear();
    if (state_ == State::opening)
        finish_opening(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL), State::idle);
    else if (state_ != State::refused)
        state_ = State::idle;
}

void PortalWorker::press(Done done, std::shared_ptr<std::atomic<bool>> abandoned) {
    Waiting waiting{std::move(done), std::move(abandoned)};
    switch (state_) {
        case State::open:
            send_keys(std::move(waiting));
            return;
        case State::refused:
            waiting.done(PasteResult::because(PasteReason::keystroke_refused, PORTAL_TOOL));
            return;
        case State::unavailable:
            waiting.done(last_failure_);
            return;
        case State::opening:
            waiting_.push_back(std::move(waiting));
            return;
        case State::idle:
            waiting_.push_back(std::move(waiting));
            open(false);
            return;
    }
}

void PortalWorker::send_keys(Waiting waiting) {
    if (waiting.abandoned->load()) {
        waiting.done(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL));
        return;
    }
    send_key(0, session_, std::move(waiting.done));
}

void PortalWorker::send_key(std::size_t index, const QString& session, Done done) {
    struct Key {
        int code;
        unsigned pressed;
    };
    static constexpr Key CTRL_V[] = {{KEY_CONTROL, 1}, {KEY_V, 1}, {KEY_V, 0}, {KEY_CONTROL, 0}};
    if (index == std::size(CTRL_V)) {
        done(PasteResult::ok());
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        PORTAL_SERVICE, PORTAL_PATH, REMOTE_DESKTOP, QStringLiteral("NotifyKeyboardKeycode"));
    message << QVariant::fromValue(QDBusObjectPath(session)) << QVariantMap() << CTRL_V[index].code
            << CTRL_V[index].pressed;
    auto* call = new QDBusPendingCallWatcher(
        bus_.asyncCall(message, static_cast<int>(timings_.call_limit.count())), this);
    connect(
        call, &QDBusPendingCallWatcher::finished, this,
        [this, index, session, done = std::move(done)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (finished->isError()) {
                // A session the portal no longer knows: the next paste opens a new one.
                if (session == session_) {
                    drop_session();
                    if (state_ == State::open) state_ = State::idle;
                }
                done(PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL));
                return;
            }
            // Each key waits for the one before it to be answered: the portal hands them
            // on to its back-end without keeping their order, and a V released before it
            // is pressed pastes nothing.
            const auto pause = index == 0 ? timings_.control_pause : std::chrono::milliseconds(0);
            QTimer::singleShot(
                pause, this, [this, index, session, done] { send_key(index + 1, session, done); });
        });
}

}  // namespace zantrel
