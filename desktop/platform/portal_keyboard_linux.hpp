#pragma once

// Ctrl+V through the desktop portal's remote-desktop session (GNOME and KDE on Wayland).
// The session's D-Bus traffic runs on a thread of its own with its own event loop and a
// private bus connection; the callers only hand it work and wait, each wait bounded.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "desktop/platform/paste_result.hpp"
#include "desktop/platform/portal_worker_linux.hpp"

class QThread;

namespace zantrel {

// The restore token in a file of its own, readable by its owner only, replaced atomically.
class FilePortalTokenStore : public PortalTokenStore {
public:
    explicit FilePortalTokenStore(std::filesystem::path file) : file_(std::move(file)) {}
    QString load() override;
    void save(const QString& token) override;

private:
    std::filesystem::path file_;
};

class PortalKeyboard {
public:
    PortalKeyboard(std::shared_ptr<PortalTokenStore> tokens, PortalTimings timings = {});
    ~PortalKeyboard();
    PortalKeyboard(const PortalKeyboard&) = delete;
    PortalKeyboard& operator=(const PortalKeyboard&) = delete;

    // Asks for a session now, so that a consent dialog comes before the first photo rather
    // than in the middle of its paste; lifts an earlier refusal. Returns at once.
    void open();
    // Ends the session; returns at once.
    void close();
    // Presses Ctrl+V, waiting for a session being opened (a consent dialog being answered)
    // or opening one, for at most `limit`. A press that isn't answered in time is called off
    // and counts as failed.
    PasteResult press(std::chrono::milliseconds limit);

    // Ends the session and the portal thread, for good: the program is quitting. Presses
    // after it find no portal.
    void stop();

private:
    // Hands `work` to the worker on its thread; the thread is started on first use where
    // `start` allows. False where there is no worker: none started, the program quitting,
    // or no application object.
    bool post(bool start, std::function<void(PortalWorker*)> work);

    std::shared_ptr<PortalTokenStore> tokens_;
    PortalTimings timings_;
    std::mutex start_mutex_;
    bool stopped_ = false;
    QThread* thread_ = nullptr;
    PortalWorker* worker_ = nullptr;
};

}  // namespace zantrel
