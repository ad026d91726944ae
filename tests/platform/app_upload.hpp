#pragma once

// The running program as the phone meets it: its settings, its port, one upload.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/loopback_client.hpp"
#include "test_paste_display.hpp"

namespace zantrel::testing {

inline constexpr std::uint16_t APP_PORT = 8765;
inline const std::string APP_TOKEN = "abcdefghijklmnopqrstuvwxyz012345";

// settings.json under `home` for a program that stores into home/photos with auto-paste on.
inline void write_app_settings(const fs::path& home) {
    fs::create_directories(home / ".config/Zantrel");
    write_file(home / ".config/Zantrel/settings.json",
               "{\"token\": \"" + APP_TOKEN + "\", \"folder\": \"" + (home / "photos").string() +
                   "\", \"auto\": true, \"lang\": \"en\"}");
}

// Whether the program came to listen on its port within a minute.
inline bool app_listens() {
    return wait_until(
        [] {
            try {
                test::LoopbackClient probe(APP_PORT);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        std::chrono::seconds(60));
}

// Uploads `photo` (a JPEG) as the phone's page does: the whole reply.
inline std::string upload_photo(const std::string& photo) {
    return test::exchange(APP_PORT,
                          "POST /upload HTTP/1.0\r\nX-Pair-Token: " + APP_TOKEN +
                              "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                              std::to_string(photo.size()) + "\r\n\r\n" + photo,
                          std::chrono::seconds(60));
}

// The reply's JSON body.
inline QJsonObject reply_body(const std::string& reply) {
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(reply.substr(reply.find("\r\n\r\n") + 4)))
        .object();
}

}  // namespace zantrel::testing
