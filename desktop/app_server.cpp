// The controller's start of the photo server, and its second try after a failed start.
#include <QString>
#include <string>

#include "desktop/desktop_app.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"

namespace zantrel {

void DesktopApp::start_server() {
    if (const auto failure = server_->start(folder_path(), token_)) {
        std::string detail =
            fill(tr(lang_, "port_busy_detail"), "{port}", std::to_string(server_->port()));
        options_.dialogs.error(root_, text("error_server"),
                               qs(fill(std::move(detail), "{detail}", *failure)));
        status_->show_not_running(server_->port());
        notice_->cover(server_->port());
        settings_.save_at_start();
        return;
    }
    server_started();
    settings_.save_at_start();
}

void DesktopApp::retry_server() {
    // The box was shown at the start; the notice and the status line say it again.
    if (server_->start(folder_path(), token_)) {
        status_->show_not_running(server_->port());
        return;
    }
    server_started();
}

void DesktopApp::server_started() {
    notice_->uncover();
    status_->show_key("waiting");
    start_tray();
}

std::uint16_t DesktopApp::server_port() const {
    return server() ? server()->port() : 0;
}

}  // namespace zantrel
