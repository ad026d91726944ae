#pragma once

// Uploads and looks at what the window shows of arrivals, for the tests under a real X server.
#include <QApplication>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <string>

#include "support/loopback_client.hpp"
#include "support/test_photos.hpp"

namespace zantrel::testing {

// Uploads `photo` as the pairing page does; the stored file's name, or empty when the reply
// isn't 200.
inline std::string upload_as_page(std::uint16_t port, const std::string& token,
                                  const QByteArray& photo, const std::string& type) {
    const std::string reply = zantrel::test::exchange(
        port,
        "POST /upload HTTP/1.0\r\nX-Pair-Token: " + token + "\r\nContent-Type: " + type +
            "\r\nContent-Length: " + std::to_string(photo.size()) + "\r\n\r\n" +
            photo.toStdString(),
        std::chrono::seconds(30));
    if (!reply.starts_with("HTTP/1.0 200")) return {};
    const auto body =
        QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(reply.find("\r\n\r\n") + 4)))
            .object();
    return body.value("filename").toString().toStdString();
}

// Loads the pairing page from the loopback address `from`; the reply's status line.
inline std::string open_page(const std::string& from, std::uint16_t port,
                             const std::string& token) {
    const std::string reply = zantrel::test::exchange_from(
        from, port, "GET /?token=" + token + " HTTP/1.1\r\nHost: pc\r\n\r\n");
    return reply.substr(0, reply.find("\r\n"));
}

// The image on the X11 clipboard as PNG, through xclip; null when there is none.
inline QImage clipboard_png() {
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    if (!xclip.waitForFinished(10000)) {
        xclip.kill();
        xclip.waitForFinished(-1);
        return {};
    }
    return QImage::fromData(xclip.readAllStandardOutput(), "PNG");
}

// The clipboard's image once it has the size of the photo put there, waiting for the copy
// that runs off the UI thread; a null image when none came within 15 seconds.
inline QImage clipboard_png_of_size(QSize size) {
    QImage copied;
    const bool arrived = QTest::qWaitFor(
        [&] {
            copied = clipboard_png();
            return copied.size() == size;
        },
        15000);
    return arrived ? copied : QImage();
}

// A photo as a phone takes it: a sky over the sea with the sun, in the colours of `hue`.
inline QByteArray scene(int hue, bool sideways) {
    QImage picture(sideways ? 300 : 400, sideways ? 400 : 300, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(0.6, QColor::fromHsv((hue + 30) % 360, 90, 255));
    sky.setColorAt(0.61, QColor::fromHsv((hue + 180) % 360, 160, 150));
    sky.setColorAt(1, QColor::fromHsv((hue + 180) % 360, 200, 90));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(255, 240, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(picture.width() / 3, picture.height() * 2 / 5), 40, 40);
    painter.end();
    return encode(picture, "jpg");
}

}  // namespace zantrel::testing
