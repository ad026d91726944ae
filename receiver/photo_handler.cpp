#include "receiver/photo_handler.hpp"

#include <fstream>
#include <iterator>

#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "receiver/http_reply.hpp"
#include "receiver/peer_address.hpp"
#include "receiver/photo_store.hpp"

namespace zantrel {

namespace {

// The phone's text for a photo that was checked but could not be stored, whatever the cause.
constexpr const char* SAVE_FAILED = "PC không ghi được ảnh vào thư mục";

// Anything not listed falls back to 'none', so inline scripts and styles don't run; blob: lets the
// page show images it holds in memory.
constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'none'; img-src 'self' blob:; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; base-uri 'none'";

// A page file, read whole at every request so that edits show at once. Throws
// ConnectionClosed when it is missing or unreadable: such a request gets no reply.
std::string read_page_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw ConnectionClosed("page file missing");
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that failed to open yields an empty string above; without the is_open test it would
    // go out as an empty page with status 200.
    if (!in.is_open() || in.bad()) throw ConnectionClosed("page file unreadable");
    return data;
}

JsonObject error_object(std::string text) {
    return {{"error", std::move(text)}};
}

}  // namespace

void PhotoHandler::send_body(int status, std::string_view body, std::string_view content_type) {
    std::string reply = reply_head(status);
    reply += "Content-Type: ";
    reply += content_type;
    // Each header brings its own leading line break, so a new one belongs before the blank line
    // that ends the head. The length counts bytes, not characters: "Pairing link required" gives
    // 21.
    reply += "\r\nContent-Length: " + std::to_string(body.size());
    reply += "\r\nCache-Control: no-store";
    reply += "\r\nReferrer-Policy: no-referrer";
    reply += "\r\nX-Content-Type-Options: nosniff";
    reply += "\r\nContent-Security-Policy: ";
    reply += CONTENT_SECURITY_POLICY;
    reply += "\r\n\r\n";
    reply += body;
    send_reply(status, reply);
}

void PhotoHandler::send_json(int status, const JsonObject& object) {
    send_body(status, json_text(object), "application/json; charset=utf-8");
}

void PhotoHandler::do_GET() {
    const std::string& path = request().path;
    const char* file = nullptr;
    const char* type = nullptr;
    bool pairing_page = false;
    if (path == "/") {
        if (!token_matches(query_value(request().query, "token"), server_->token())) {
            send_body(403, "Pairing link required", "text/plain; charset=utf-8");
            return;
        }
        file = "index.html";
        type = "text/html; charset=utf-8";
        pairing_page = true;
    } else if (path == "/app.js") {
        file = "app.js";
        type = "text/javascript; charset=utf-8";
    } else if (path == "/style.css") {
        file = "style.css";
        type = "text/css; charset=utf-8";
    } else if (path == "/icon.png") {
        // The page's icon, for the browser's tab and a phone's home screen; the page's
        // policy lets images come only from here.
        file = "icon.png";
        type = "image/png";
    } else {
        send_error(404);
        return;
    }
    send_body(200, read_page_file(server_->web_dir() / file), type);
    if (pairing_page && server_->on_page_opened) {
        try {
            server_->on_page_opened(peer_ipv4(connection().handle()));
        } catch (...) {
            // Telling the window is a courtesy; the phone already has its page.
        }
    }
}

void PhotoHandler::do_POST() {
    // Path, token and length are checked before a single body byte is read.
    if (request().path != "/upload") {
        send_error(404);
        return;
    }
    if (!token_matches(request().header("X-Pair-Token"), server_->token())) {
        send_json(403, error_object("Chưa ghép nối với PC"));
        return;
    }
    const std::int64_t announced = parse_content_length(request().header("Content-Length"));
    if (announced < 1 || static_cast<std::uint64_t>(announced) > MAX_PHOTO_BYTES) {
        send_json(413, error_object("Ảnh trống hoặc vượt 25 MB"));
        return;
    }

    connection().set_timeout(server_->body_timeout());
    const auto length = static_cast<std::size_t>(announced);
    // Left uninitialised: pages are only touched as the bytes arrive.
    std::unique_ptr<char[]> body(new char[length]);
    if (read_body(body.get(), length) < length) {
        send_json(400, error_object("Ảnh truyền chưa đủ"));
        return;
    }

    std::filesystem::path stored;
    try {
        stored = save_photo(std::string_view(body.get(), length), request().header("Content-Type"),
                            server_->folder());
    } catch (const InvalidPhotoError& e) {
        send_json(400, error_object(e.what()));
        return;
    } catch (const SaveError& failure) {
        if (server_->on_save_failed) {
            try {
                server_->on_save_failed(failure.problem(), failure.folder());
            } catch (...) {
                // The window not hearing of it changes nothing for the phone.
            }
        }
        send_json(500, error_object(SAVE_FAILED));
        return;
    } catch (const OsError&) {
        send_json(500, error_object(SAVE_FAILED));
        return;
    }
    body.reset();

    bool pasted = false;
    try {
        pasted = server_->on_received(stored);
    } catch (...) {
        // A failed paste is a photo not pasted; the photo itself is stored.
    }
    send_json(200,
              {{"saved", true}, {"filename", path_text(stored.filename())}, {"pasted", pasted}});
}

std::size_t PhotoHandler::read_body(char* buffer, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        // Asks only for what is still missing: with length 1000 and 600 bytes in, it reads at most
        // 400 at buffer + 600.
        RecvResult r = connection().read_some(buffer + got, length - got);
        if (r.status == IoStatus::closed) break;
        if (r.status != IoStatus::ok) throw ConnectionClosed("upload stalled or broke off");
        got += r.bytes;
    }
    return got;
}

}  // namespace zantrel
