#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "desktop/qt_text.hpp"

class QLabel;
class QPushButton;

namespace zantrel {

// Stands in for the QR code and the link while no server listens, so that no phone scans a
// link that nothing answers: a plain "not receiving" notice and a button that tries to start
// the server again. The QR code and the link keep their room while hidden, so nothing around
// them moves. Used on the UI thread; the window owns it.
class ReceivingNotice : public QFrame {
public:
    // `qr` and `link` are the pairing rows it covers, already in the window's layout;
    // `retry` runs on the button.
    ReceivingNotice(QWidget* qr, QWidget* link, CatalogueText text, std::function<void()> retry);

    // No server listens on `port`: the QR code and the link go, the notice takes their place.
    void cover(std::uint16_t port);
    // The server listens: the QR code and the link are back.
    void uncover();
    bool covering() const { return covering_; }
    // The notice's texts in the language now current.
    void relabel();

    QLabel* message() const { return message_; }
    QPushButton* retry_button() const { return retry_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lies over the room that the QR code and the link keep.
    void follow();

    QPointer<QWidget> qr_;
    QPointer<QWidget> link_;
    CatalogueText text_;
    QLabel* message_;
    QPushButton* retry_;
    std::uint16_t port_ = 0;
    bool covering_ = false;
};

}  // namespace zantrel
