/*
 * Builds one shared state at construction and hands it to each connection's handler, so later
 * setter calls reach handlers already made.
 */
#include "receiver/photo_server.hpp"

#include "receiver/photo_store.hpp"

namespace zantrel {

PhotoServer::PhotoServer(const std::string& host, std::uint16_t port, std::filesystem::path folder,
                         std::string token, OnReceived on_received, OnPageOpened on_page_opened,
                         OnSaveFailed on_save_failed)
    : HttpServer(host, port),
      state_(std::make_shared<PhotoServerState>(
          std::move(folder), std::move(token), std::move(on_received), executable_dir() / "web",
          std::move(on_page_opened), std::move(on_save_failed))) {
    // The base constructor has bound the port by now, so a failed bind deletes nothing.
    remove_stale_uploads(state_->folder(), std::filesystem::file_time_type::clock::now());
}

// The loop calls make_handler(), so it must end before this object does.
PhotoServer::~PhotoServer() {
    // In the base destructor this would come too late, with state_ already destroyed.
    shutdown();
}

std::unique_ptr<HttpRequestHandler> PhotoServer::make_handler() {
    return std::make_unique<PhotoHandler>(state_);
}

}  // namespace zantrel
