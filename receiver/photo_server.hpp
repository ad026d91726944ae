#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "receiver/http_server.hpp"
#include "receiver/photo_handler.hpp"

namespace zantrel {

// The TCP port the phone connects to.
inline constexpr std::uint16_t PORT = 8765;

// The photo receiver's HTTP server: serves the pairing page to holders of the token and
// stores uploads through save_photo, then hands each stored photo to on_received.
class PhotoServer : public HttpServer {
public:
    // Given a stored photo's full path; true when the photo was pasted.
    using OnReceived = PhotoServerState::OnReceived;
    // Given the phone's address whenever the pairing page is served with the right token.
    using OnPageOpened = PhotoServerState::OnPageOpened;
    // Given why an upload could not be stored, on its handler thread.
    using OnSaveFailed = PhotoServerState::OnSaveFailed;

    // Binds and listens; throws OsError (system text) and leaves no socket open on failure.
    PhotoServer(const std::string& host, std::uint16_t port, std::filesystem::path folder,
                std::string token, OnReceived on_received, OnPageOpened on_page_opened = {},
                OnSaveFailed on_save_failed = {});
    ~PhotoServer() override;

    void set_folder(std::filesystem::path folder) { state_->set_folder(std::move(folder)); }
    std::filesystem::path folder() const { return state_->folder(); }
    void set_token(std::string token) { state_->set_token(std::move(token)); }
    std::string token() const { return state_->token(); }

    // Where index.html, app.js and style.css are read from; by default "web" beside the
    // running executable.
    void set_web_dir(std::filesystem::path dir) { state_->set_web_dir(std::move(dir)); }
    std::filesystem::path web_dir() const { return state_->web_dir(); }

    // The limit on each wait once an upload's body starts (BODY_TIMEOUT by default).
    void set_body_timeout(std::chrono::milliseconds t) { state_->set_body_timeout(t); }
    std::chrono::milliseconds body_timeout() const { return state_->body_timeout(); }

    // Also inherited: port(), serve_forever(), shutdown(), server_close(),
    // set_header_timeout() (HEADER_TIMEOUT by default).

protected:
    std::unique_ptr<HttpRequestHandler> make_handler() override;

private:
    std::shared_ptr<PhotoServerState> state_;
};

// The folder that holds the running executable (empty when it can't be found).
std::filesystem::path executable_dir();

}  // namespace zantrel
