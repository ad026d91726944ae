#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "desktop/arrivals.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel {

// The photo server and the thread that runs its accept loop: started at the application's
// start, and again when the user asks after a failed start. Used on the UI thread.
class ServerRunner {
public:
    // What each new server is made with; the folder and token are read at each start.
    struct Setup {
        std::uint16_t port = PORT;
        PhotoServer::OnReceived on_received;
        PhotoServer::OnPageOpened on_page_opened;
        PhotoServer::OnSaveFailed on_save_failed;
    };

    explicit ServerRunner(Setup setup) : setup_(std::move(setup)) {}
    ServerRunner(const ServerRunner&) = delete;
    ServerRunner& operator=(const ServerRunner&) = delete;
    ~ServerRunner() { stop(std::chrono::milliseconds(0)); }

    // Creates the server on all IPv4 interfaces and starts its thread; the system's message
    // when it can't listen (another program holds the port). Does nothing while one runs.
    std::optional<std::string> start(const std::filesystem::path& folder, const std::string& token);
    // Stops the accept loop, closes the socket and ends the connections still open, each
    // finished within `connection_limit`. The server object stays, for its settings.
    void stop(std::chrono::milliseconds connection_limit);

    // The server; null while none has started.
    PhotoServer* server() const { return server_.get(); }
    std::uint16_t port() const { return setup_.port; }

private:
    Setup setup_;
    std::unique_ptr<PhotoServer> server_;
    std::thread thread_;
};

// The runner whose servers hand their photos, openings and failed saves to `arrivals`.
std::unique_ptr<ServerRunner> server_for(std::uint16_t port, std::shared_ptr<Arrivals> arrivals);

}  // namespace zantrel
