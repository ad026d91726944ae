#pragma once

// The desktop portal's remote-desktop session, as a state machine that lives on the portal
// thread (portal_keyboard_linux.cpp owns that thread). Every D-Bus call is asynchronous: the
// portal answers its requests with a Response signal, and a consent dialog may keep one open
// for as long as the user takes, so nothing here ever blocks the thread.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/platform/paste_result.hpp"

class QDBusServiceWatcher;

namespace zantrel {

struct PortalTimings {
    // Each method call's reply.
    std::chrono::milliseconds call_limit{5000};
    // A session's whole opening, the user's answer to the consent dialog included; past it the
    // attempt is dropped and the next paste asks again.
    std::chrono::milliseconds open_limit{120000};
    // Between pressing Control and pressing V. KDE's first key after a new session can meet a
    // keymap that isn't loaded yet; a short pause there lets it settle.
    std::chrono::milliseconds control_pause{0};
    // After a Start that took long enough to have shown a dialog, before the keys: the
    // compositor gives the focus back to the window the photo is meant for.
    std::chrono::milliseconds focus_settle{200};
};

// Where the portal's single-use restore token is kept between runs.
class PortalTokenStore {
public:
    virtual ~PortalTokenStore() = default;
    virtual QString load() = 0;
    virtual void save(const QString& token) = 0;
};

class PortalWorker : public QObject {
    Q_OBJECT

public:
    // Called once, on the portal thread, with the outcome of a press.
    using Done = std::function<void(PasteResult)>;

    PortalWorker(std::shared_ptr<PortalTokenStore> tokens, PortalTimings timings);
    ~PortalWorker() override;

    // Asks for a session unless one is open or being asked for. `ask_again` lifts an earlier
    // refusal or a portal found missing: the user ticked the box or the program started.
    void open(bool ask_again);
    // Ends the session (auto-paste switched off).
    void close();
    // Presses Ctrl+V in the session, opening one first where there is none and the user hasn't
    // refused. Nothing is pressed once `abandoned` is set: the paste has stopped waiting.
    void press(Done done, std::shared_ptr<std::atomic<bool>> abandoned);

private slots:
    void on_response(uint code, const QVariantMap& results);
    void on_session_closed();
    void on_portal_gone();

private:
    enum class State { idle, opening, open, refused, unavailable };
    enum class Step { none, create_session, select_devices, start };
    struct Waiting {
        Done done;
        std::shared_ptr<std::atomic<bool>> abandoned;
    };

    bool connect_bus();
    void read_properties();
    void on_properties(const QVariantMap& properties);
    void request(Step step, const QString& method, const QList<QVariant>& args,
                 const QString& handle_token);
    void listen_for_response(const QString& path);
    void finish_opening(const PasteResult& result, State state);
    void drop_session();
    void send_keys(Waiting waiting);
    // Sends the paste's key number `index` and, once answered, the ones after it.
    void send_key(std::size_t index, const QString& session, Done done);

    std::shared_ptr<PortalTokenStore> tokens_;
    PortalTimings timings_;
    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer open_timer_;
    QElapsedTimer started_;
    State state_ = State::idle;
    Step step_ = Step::none;
    unsigned version_ = 0;
    unsigned serial_ = 0;
    QString request_path_;
    QString session_;
    std::vector<Waiting> waiting_;
    PasteResult last_failure_;
};

}  // namespace zantrel
