#include "desktop/pairing_panel.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPixmap>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "desktop/address_list.hpp"
#include "desktop/display_text.hpp"
#include "desktop/pairing.hpp"
#include "desktop/platform/ipv4.hpp"
#include "desktop/ui_guard.hpp"
#include "desktop/window.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel {

namespace {

inline constexpr int LINK_WRAP = 400;
inline constexpr const char* LINK_FAMILY = "Segoe UI";
inline constexpr int LINK_POINTS = 9;
inline constexpr int OPENED_GAP_BELOW = 10;
inline constexpr int PUBLIC_NETWORK_GAP_ABOVE = 4;
// A green dark enough to be read on the window's light grey (5:1, more than 4.5:1).
inline constexpr QRgb OPENED_COLOUR = qRgb(0x2a, 0x74, 0x30);

}  // namespace

PairingPanel::PairingPanel(QWidget* window, const QString& address, int opened_line_ms,
                           NetworkQuestion network_category, Hooks hooks)
    : window_(window),
      hooks_(std::move(hooks)),
      network_category_(std::move(network_category)),
      qr_(new QLabel),
      // A hand-edited token can be a word longer than a line: it breaks instead of being cut.
      link_(new BreakingLabel(LINK_WRAP)),
      opened_(new QLabel),
      address_(new QLineEdit),
      public_network_(new WrappingLabel(TEXT_WRAP)),
      opened_timer_(new QTimer(window)) {
    link_->setAlignment(Qt::AlignHCenter);
    link_->setFont(QFont(LINK_FAMILY, LINK_POINTS));
    link_->setObjectName("link");

    opened_->setFont(QFont(LINK_FAMILY, LINK_POINTS));
    opened_->setAlignment(Qt::AlignHCenter);
    QPalette colours = opened_->palette();
    colours.setColor(QPalette::WindowText, QColor(OPENED_COLOUR));
    opened_->setPalette(colours);
    // The line keeps its room, its gap below included, while hidden: the rows under it never
    // move when a phone opens the page.
    opened_->setContentsMargins(0, 0, 0, OPENED_GAP_BELOW);
    opened_->setMinimumHeight(QFontMetrics(opened_->font()).lineSpacing() + OPENED_GAP_BELOW);
    keep_room_when_hidden(opened_);
    opened_->hide();
    opened_timer_->setSingleShot(true);
    opened_timer_->setInterval(opened_line_ms);
    QObject::connect(opened_timer_, &QTimer::timeout, window, guarded([this] { hide_opened(); }));

    // Under the rows, above the status line: the pinned lines grow upwards, so nothing moves.
    public_network_->setContentsMargins(0, PUBLIC_NETWORK_GAP_ABOVE, 0, 0);
    public_network_->hide();
    // The QR code's place stays while an address shows none.
    qr_->setMinimumSize(QR_SIZE, QR_SIZE);
    qr_->setAlignment(Qt::AlignCenter);
    attach_address_list();

    const AddressGuess first = guess_from_route(address.toStdString());
    last_guess_ = first.address;
    no_network_ = first.no_network;
    address_->setText(qs(first.address));
    // Anything in the entry but the guess is the user's own: typed, pasted or picked.
    QObject::connect(address_, &QLineEdit::textChanged, window,
                     [this] { own_address_ = address_->text().trimmed() != qs(last_guess_); });
    address_watch_ = std::make_unique<AddressWatch>(
        window, first, [this](const AddressGuess& guess) { guessed(guess); });
}

void PairingPanel::guessed(const AddressGuess& guess) {
    if (own_address_) return;
    last_guess_ = guess.address;
    const bool was_no_network = no_network_;
    no_network_ = guess.no_network;
    // A new text redraws through the entry's watch, as typing does; the same address with
    // the network gone or back redraws here.
    if (address_->text().trimmed() != qs(guess.address))
        address_->setText(qs(guess.address));
    else if (was_no_network != no_network_)
        show();
}

QWidget* PairingPanel::address_list_button() const {
    // Looked up among the entry's children at each call; null when there is none, which relabel()
    // checks for.
    return address_->findChild<QToolButton*>();
}

void PairingPanel::attach_address_list() {
    add_address_list_button(address_, guarded([this] { show_address_list(); }));
}

void PairingPanel::schedule() {
    // Each call starts the wait again: edits at 0, 100 and 200 ms give one redraw, at 450 ms.
    if (pairing_job_) {
        pairing_job_->stop();
        pairing_job_->deleteLater();
    }
    auto* timer = new QTimer(window_);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, window_, guarded([this] { show(); }));
    // deleteLater waits for the event loop, so the timer outlives its own signal, and show() has
    // dropped pairing_job_ by then.
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(PAIRING_DELAY_MS);
    pairing_job_ = timer;
}

void PairingPanel::show() {
    // Forgotten, not cancelled: a timer still pending fires later and redraws once more.
    pairing_job_ = nullptr;
    const auto parsed = parse_ipv4(address_->text().trimmed().toStdString());
    check_network();
    if (showing_no_network()) {
        // No link a phone could open: the place says what to do instead.
        reserve_link_room();
        link_->setText(hooks_.text("no_network"));
        qr_->clear();
        qr_image_ = QImage();
        return;
    }
    if (!parsed) {
        reserve_link_room();
        link_->setText(hooks_.text("ip_invalid"));
        qr_->clear();
        qr_image_ = QImage();
        return;
    }
    const std::string pairing = pairing_link(ipv4_text(*parsed), PORT, hooks_.token());
    reserve_link_room();
    link_->setText(qs(pairing));
    // Drawn for the screen's own pixels: whole device pixels per module stay sharp.
    qr_image_ = qr_code_image(pairing, qr_->devicePixelRatioF());
    if (qr_image_.isNull()) {
        qr_->clear();
    } else {
        QPixmap shown = QPixmap::fromImage(qr_image_);
        shown.setDevicePixelRatio(qr_image_.devicePixelRatio());
        qr_->setPixmap(shown);
    }
}

void PairingPanel::reserve_link_room() {
    // The room of the longest link for this token, measured on a label of the same kind, so
    // that a shorter link or a sentence in its place moves nothing below it.
    BreakingLabel probe(LINK_WRAP);
    probe.setFont(link_->font());
    probe.setText(qs(pairing_link("255.255.255.255", PORT, hooks_.token())));
    link_->setMinimumHeight(std::max(link_->minimumHeight(), probe.heightForWidth(LINK_WRAP)));
}

bool PairingPanel::drawn_for_another_scale() const {
    // The exact comparison works because show() took the image's ratio from this same label; a
    // difference means that the label's scale has changed since.
    return !qr_image_.isNull() && qr_image_.devicePixelRatio() != qr_->devicePixelRatioF();
}

void PairingPanel::show_public_network(bool on) {
    public_network_on_ = on;
    if (on) set_public_network_text();
    public_network_->setVisible(on);
}

void PairingPanel::set_public_network_text() {
    public_network_->setText(display_text(hooks_.text("public_network"), public_network_->font()));
}

void PairingPanel::check_network() {
    // Raised even when nothing will be asked. With question 7 still running, an edit makes the
    // counter 8 and the answer to 7 is dropped.
    const unsigned question = ++*network_question_;
    const auto parsed = parse_ipv4(address_->text().trimmed().toStdString());
    // The notice belonged to the earlier check, so it goes at once instead of staying until the
    // new answer.
    if (public_network_on_) show_public_network(false);
    if (!parsed || (!network_category_ && !NETWORK_CATEGORY_KNOWN)) return;
    NetworkQuestion ask = network_category_ ? network_category_ : zantrel::network_category;
    const QPointer<QWidget> window = window_;
    // The job can outlive the panel, so it shares ownership of the counter and carries `this`
    // without using it on the pool thread.
    const auto latest = network_question_;
    QThreadPool::globalInstance()->start(
        [this, ask, address = ipv4_text(*parsed), window, latest, question] {
            NetworkCategory category = NetworkCategory::unknown;
            try {
                category = ask(address);
            } catch (...) {
                // No answer: nothing is shown.
            }
            if (category != NetworkCategory::public_network) return;
            // Back on the UI thread, if the window (and with it the panel) still exists and
            // the address is the same.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, window, latest, question] {
                    // The window is tested before `this` is used. The counter is raised on this
                    // same thread, so it can't change between the test and the call.
                    if (window && latest->load() == question) show_public_network(true);
                },
                Qt::QueuedConnection);
        });
}

QString PairingPanel::opened_text() const {
    return qs(fill(hooks_.text("page_opened").toStdString(), "{address}", opened_peer_));
}

void PairingPanel::show_opened(const std::string& peer) {
    opened_peer_ = peer;
    opened_->setText(opened_text());
    opened_timer_->start();
    opened_->show();
}

void PairingPanel::hide_opened() {
    opened_timer_->stop();
    opened_peer_.clear();
    opened_->hide();
}

void PairingPanel::show_address_list() {
    open_address_list(address_, hooks_.text("address_none"));
}

void PairingPanel::relabel() {
    if (showing_no_network()) link_->setText(hooks_.text("no_network"));
    if (!opened_peer_.empty()) opened_->setText(opened_text());
    if (public_network_on_) set_public_network_text();
    qr_->setAccessibleName(hooks_.text("qr_name"));
    if (auto* list = address_->findChild<QAction*>("address_list"))
        list->setToolTip(hooks_.text("address_list"));
    if (QWidget* button = address_list_button())
        button->setAccessibleName(hooks_.text("address_list"));
}

}  // namespace zantrel
