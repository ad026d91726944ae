#include "desktop/platform/portal_keyboard_linux.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <future>
#include <mutex>

#include "base/atomic_file.hpp"

namespace zantrel {

namespace {

// How long the end of the portal thread may take when the program quits.
constexpr unsigned long THREAD_END_LIMIT_MS = 5000;
// The longest a restore token is taken to be; anything longer isn't one.
constexpr qint64 TOKEN_LIMIT = 4096;
const char* const PORTAL_TOOL = "remote desktop portal";

}  // namespace

QString FilePortalTokenStore::load() {
    QFile file(QString::fromStdString(file_.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.read(TOKEN_LIMIT)).trimmed();
}

void FilePortalTokenStore::save(const QString& token) {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    AtomicWriteOptions options;
    options.mode = 0600;
    write_file_atomic(file_, token.toStdString(), options);
}

PortalKeyboard::PortalKeyboard(std::shared_ptr<PortalTokenStore> tokens, PortalTimings timings)
    : tokens_(std::move(tokens)), timings_(timings) {}

PortalKeyboard::~PortalKeyboard() {
    stop();
}

void PortalKeyboard::stop() {
    std::lock_guard lock(start_mutex_);
    stopped_ = true;
    if (!worker_) return;
    // The worker ends its session and its connection on its own thread; presses still
    // waiting for it are answered by their broken promise.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { delete worker; });
    worker_ = nullptr;
    thread_->quit();
    if (thread_->wait(THREAD_END_LIMIT_MS)) delete thread_;
    thread_ = nullptr;
}

bool PortalKeyboard::post(bool start, std::function<void(PortalWorker*)> work) {
    std::lock_guard lock(start_mutex_);
    if (!worker_) {
        // Qt's D-Bus and the thread's event loop need the application's event system: a
        // program without one has no portal.
        if (!start || stopped_ || !QCoreApplication::instance()) return false;
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("portal"));
        worker_ = new PortalWorker(tokens_, timings_);
        worker_->moveToThread(thread_);
        thread_->start();
    }
    // Posted under the lock, so that stop() can't delete the worker in between.
    QMetaObject::invokeMethod(worker_,
                              [worker = worker_, work = std::move(work)] { work(worker); });
    return true;
}

void PortalKeyboard::open() {
    post(true, [](PortalWorker* worker) { worker->open(true); });
}

void PortalKeyboard::close() {
    // Nothing to end where nothing was started.
    post(false, [](PortalWorker* worker) { worker->close(); });
}

PasteResult PortalKeyboard::press(std::chrono::milliseconds limit) {
    auto answer = std::make_shared<std::promise<PasteResult>>();
    std::future<PasteResult> result = answer->get_future();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    // Only the worker holds the promise: a worker that ends unanswered breaks it.
    const bool posted = post(true, [answer = std::move(answer), abandoned](PortalWorker* worker) {
        worker->press([answer](PasteResult r) { answer->set_value(std::move(r)); }, abandoned);
    });
    if (!posted) return PasteResult::because(PasteReason::tool_missing, PORTAL_TOOL);
    if (result.wait_for(limit) == std::future_status::ready) {
        try {
            return result.get();
        } catch (const std::future_error&) {
            // The program is ending and the portal thread with it.
        }
    } else {
        *abandoned = true;
    }
    return PasteResult::because(PasteReason::tool_failed, PORTAL_TOOL);
}

}  // namespace zantrel
