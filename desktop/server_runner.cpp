#include "desktop/server_runner.hpp"

#include "base/failures.hpp"
#include "desktop/heif_preload.hpp"

namespace zantrel {

std::optional<std::string> ServerRunner::start(const std::filesystem::path& folder,
                                               const std::string& token) {
    if (server_) return std::nullopt;
    // The accepted formats are complete before any server exists.
    finish_heif_preload();
    try {
        server_ =
            std::make_unique<PhotoServer>("0.0.0.0", setup_.port, folder, token, setup_.on_received,
                                          setup_.on_page_opened, setup_.on_save_failed);
    } catch (const OsError& failure) {
        return std::string(failure.what());
    }
    thread_ = std::thread([server = server_.get()] { server->serve_forever(); });
    return std::nullopt;
}

std::unique_ptr<ServerRunner> server_for(std::uint16_t port, std::shared_ptr<Arrivals> arrivals) {
    // The handler threads hold the arrivals, never the controller.
    return std::make_unique<ServerRunner>(ServerRunner::Setup{
        port,
        [arrivals](const std::filesystem::path& path) { return arrivals->receive(path).pasted(); },
        [arrivals](const std::string& peer) { arrivals->openings.put({peer}); },
        [arrivals](SaveProblem problem, const std::filesystem::path& folder) {
            arrivals->save_failures.put({problem, folder});
        }});
}

void ServerRunner::stop(std::chrono::milliseconds connection_limit) {
    if (!server_ || !thread_.joinable()) return;
    server_->shutdown();
    thread_.join();
    server_->server_close();
    // An upload still arriving ends here, without its reply; one being pasted has its
    // paste finished first, within the limit.
    server_->end_connections(connection_limit);
}

}  // namespace zantrel
