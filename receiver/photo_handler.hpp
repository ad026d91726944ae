#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/thread_annotations.hpp"
#include "receiver/http_handler.hpp"
#include "receiver/photo_request.hpp"
#include "receiver/photo_store.hpp"

namespace zantrel {

// The limit on each wait for reading or writing once an upload's body starts.
inline constexpr std::chrono::milliseconds BODY_TIMEOUT{30'000};

// What the server shares with its handler threads. Each value is replaced and read whole
// under the guard; handler threads keep it alive after the server is gone.
class PhotoServerState {
public:
    using OnReceived = std::function<bool(const std::filesystem::path&)>;
    // Given the phone's IPv4 address each time the pairing page is served to a holder of
    // the token.
    using OnPageOpened = std::function<void(const std::string& peer)>;
    // Given why a checked upload could not be stored and in which folder; the phone is
    // answered as for any other failure to write.
    using OnSaveFailed = std::function<void(SaveProblem problem, const std::filesystem::path&)>;

    PhotoServerState(std::filesystem::path folder, std::string token, OnReceived callback,
                     std::filesystem::path web_dir, OnPageOpened page_callback = {},
                     OnSaveFailed save_failed_callback = {})
        : on_received(std::move(callback)),
          on_page_opened(std::move(page_callback)),
          on_save_failed(std::move(save_failed_callback)),
          folder_(std::move(folder)),
          token_(std::move(token)),
          web_dir_(std::move(web_dir)) {}

    // Set once at construction, never changed.
    const OnReceived on_received;
    const OnPageOpened on_page_opened;
    const OnSaveFailed on_save_failed;

    std::filesystem::path folder() const {
        MutexLock lock(mutex_);
        return folder_;
    }
    void set_folder(std::filesystem::path v) {
        MutexLock lock(mutex_);
        folder_ = std::move(v);
    }
    std::string token() const {
        MutexLock lock(mutex_);
        return token_;
    }
    void set_token(std::string v) {
        MutexLock lock(mutex_);
        token_ = std::move(v);
    }
    std::filesystem::path web_dir() const {
        MutexLock lock(mutex_);
        return web_dir_;
    }
    void set_web_dir(std::filesystem::path v) {
        MutexLock lock(mutex_);
        web_dir_ = std::move(v);
    }
    std::chrono::milliseconds body_timeout() const {
        MutexLock lock(mutex_);
        return body_timeout_;
    }
    void set_body_timeout(std::chrono::milliseconds v) {
        MutexLock lock(mutex_);
        body_timeout_ = v;
    }

private:
    mutable Mutex mutex_;
    std::filesystem::path folder_ GUARDED_BY(mutex_);
    std::string token_ GUARDED_BY(mutex_);
    std::filesystem::path web_dir_ GUARDED_BY(mutex_);
    std::chrono::milliseconds body_timeout_ GUARDED_BY(mutex_) = BODY_TIMEOUT;
};

// Answers one request to the photo server: the pairing page and its files, and uploads.
class PhotoHandler : public HttpRequestHandler {
public:
    explicit PhotoHandler(std::shared_ptr<const PhotoServerState> server)
        : server_(std::move(server)) {}

protected:
    void do_GET() override;
    void do_POST() override;
    // Requests are not logged.
    void log_message(std::string_view) override {}

    // One complete reply with the page headers, in their fixed order, then `body`.
    void send_body(int status, std::string_view body, std::string_view content_type);
    // `object` as JSON text through send_body.
    void send_json(int status, const JsonObject& object);

private:
    // Reads up to `length` body bytes into `buffer`; returns how many arrived before the
    // peer ended its side. Throws ConnectionClosed when a wait runs out.
    std::size_t read_body(char* buffer, std::size_t length);

    std::shared_ptr<const PhotoServerState> server_;
};

}  // namespace zantrel
