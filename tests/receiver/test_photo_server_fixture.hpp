/*
 * Runs a photo server on the loopback address for each test and builds the expected replies. The
 * fixture fills a temporary folder with page files and points the server at it; a test then sends
 * raw request text and compares the date-masked reply byte for byte. The server's callback records
 * the stored path, counts the call and answers as the test has set, so what it shares with the
 * test is atomic or under a mutex.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "receiver/photo_server.hpp"
#include "support/loopback_client.hpp"
#include "support/scoped_server.hpp"
#include "support/temp_dir.hpp"
#include "test_http_replies.hpp"

namespace zantrel::test {

inline const std::string TOKEN = "tok_en-0123456789abcdefghijklmno";

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file on
    // return. An existing file is replaced, not appended to.
    std::ofstream(path, std::ios::binary) << text;
}

// The page files in `web`, created.
inline void write_page_files(const std::filesystem::path& web) {
    std::filesystem::create_directory(web);
    write_text(web / "index.html", "<!doctype html><p>Xin chào</p>\n");
    write_text(web / "app.js", "'use strict';\n");
    write_text(web / "style.css", "p{}\n");
    write_text(web / "icon.png", "\x89PNG icon");
}

// A photo server on an ephemeral port with its own page files and photo folder. What the
// callback answers (or throws) is set per test.
class PhotoServerTest : public ::testing::Test {
protected:
    enum class Paste { no, yes, fail };

    PhotoServerTest() {
        write_page_files(dir / "web");
        server->set_web_dir(dir / "web");
    }

    std::string reply(std::string_view request) {
        return mask_date(exchange(server->port(), request));
    }

    std::filesystem::path last_received() {
        std::lock_guard lock(mutex_);
        return last_received_;
    }

    // The order matters: the server needs the path of dir, and as the last member it is destroyed
    // before the state its callback uses.
    TempDir dir;
    std::atomic<Paste> paste{Paste::no};
    std::atomic<int> received_calls{0};
    std::mutex mutex_;
    std::filesystem::path last_received_;
    ScopedServer<PhotoServer> server{"127.0.0.1", std::uint16_t{0}, dir / "photos", TOKEN,
                                     [this](const std::filesystem::path& stored) {
                                         {
                                             std::lock_guard lock(mutex_);
                                             last_received_ = stored;
                                         }
                                         // Counted after the path is stored, so a test that sees
                                         // the new count reads that path or a later one.
                                         ++received_calls;
                                         if (paste == Paste::fail) throw std::runtime_error("x");
                                         return paste == Paste::yes;
                                     }};
};

// The reply of the application: status line, Server, Date, then the page headers in their
// fixed order and the body.
inline std::string app_reply(const std::string& status_line, const std::string& type,
                             const std::string& body) {
    // Content-Length counts bytes, not characters: the index page has 31 characters but 32 bytes,
    // as its à takes two in UTF-8.
    return "HTTP/1.0 " + status_line +
           "\r\nServer: Zantrel\r\nDate: <date>\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer"
           "\r\nX-Content-Type-Options: nosniff\r\nContent-Security-Policy: default-src 'none'; "
           "img-src 'self' blob:; style-src 'self'; script-src 'self'; connect-src 'self'; "
           "base-uri 'none'\r\n\r\n" +
           body;
}

inline std::string json_reply(const std::string& status_line, const std::string& json) {
    return app_reply(status_line, "application/json; charset=utf-8", json);
}

// The text goes in unescaped, so it must hold no quotes or backslashes.
inline std::string error_json(const std::string& status_line, const std::string& text) {
    return json_reply(status_line, "{\"error\": \"" + text + "\"}");
}

}  // namespace zantrel::test
