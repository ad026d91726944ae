#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_app.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/test_settings_home.hpp"
#include "support/loopback_client.hpp"

namespace zantrel::testing {

// What the controller asked of the stand-in dialogs, file manager and paste.
struct Recorder {
    struct Box {
        QString title;
        QString text;
    };
    std::vector<Box> errors;
    std::vector<Box> questions;
    bool answer = false;
    std::optional<QString> chosen;
    std::vector<QString> chooser_starts;
    std::vector<std::filesystem::path> opened;
    std::mutex paste_mutex;
    std::vector<std::filesystem::path> pasted;
};

// Uploads a small PNG with `token` to the server on `port` as the pairing page does; the
// whole reply.
inline std::string upload_photo(std::uint16_t port, const std::string& token) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage photo(16, 12, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    photo.save(&buffer, "PNG");
    return zantrel::test::exchange(
        port, "POST /upload HTTP/1.0\r\nX-Pair-Token: " + token +
                  "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(png.size()) +
                  "\r\n\r\n" + png.toStdString());
}

// A fresh HOME for each test (see TempHome); the controller under test gets non-blocking
// dialogs, a stand-in file manager and paste, and a free port.
class AppTest : public TempHome {
protected:
    void TearDown() override {
        app_.reset();
        QApplication::processEvents();
        TempHome::TearDown();
    }

    AppOptions options(std::uint16_t port = 0) {
        AppOptions o;
        o.port = port;
        auto* r = &rec_;
        o.dialogs.error = [r](QWidget*, const QString& t, const QString& x) {
            r->errors.push_back({t, x});
        };
        o.dialogs.ask = [r](QWidget*, const Question& q) {
            r->questions.push_back({q.title, q.text});
            return r->answer;
        };
        o.dialogs.choose_directory = [r](QWidget*, const FolderChoice& choice) {
            r->chooser_starts.push_back(choice.start);
            return r->chosen;
        };
        o.open_path = [r](const std::filesystem::path& p) { r->opened.push_back(p); };
        o.paste = [r](const std::filesystem::path& p, std::uintptr_t) {
            std::lock_guard lock(r->paste_mutex);
            r->pasted.push_back(p);
            return PasteResult::ok();
        };
        return o;
    }

    DesktopApp& start(AppOptions o) {
        app_ = std::make_unique<DesktopApp>(std::move(o));
        return *app_;
    }
    DesktopApp& start() { return start(options()); }

    std::filesystem::path settings_file() const { return SETTINGS(); }

    Recorder rec_;
    std::unique_ptr<DesktopApp> app_;
};

}  // namespace zantrel::testing
