#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "desktop/address_watch.hpp"
#include "desktop/network_category.hpp"
#include "desktop/qt_text.hpp"

class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace zantrel {

class BreakingLabel;

// The debounce of address edits, in milliseconds.
inline constexpr int PAIRING_DELAY_MS = 250;
// How long the line that names the phone which opened the page stays, in milliseconds.
inline constexpr int OPENED_LINE_MS = 120'000;

// How Windows classes the network of an address (see network_category).
using NetworkQuestion = std::function<NetworkCategory(const std::string& address)>;

// The window's pairing rows and what they do: the QR code and the link for the address in
// the address entry, redrawn shortly after the user stops typing; while the entry holds the
// guessed address, not one of the user's own, the guess follows the computer's network, and
// with no network at all the link's place says to connect the computer; the line that names the
// phone which opened the page; the list of this computer's addresses that opens from the
// entry; and the line under the firewall hint while the address's network is public. It makes
// its widgets; the window's layout places them and the window owns them. Used on the UI
// thread.
class PairingPanel {
public:
    // What the panel asks of the controller.
    struct Hooks {
        CatalogueText text;
        std::function<std::string()> token;  // the pairing token in force
    };

    // `window` runs the timers; `address` is the route's address (local_ip), from which the
    // entry's first text is guessed; `network_category` empty asks the system where it can
    // tell.
    PairingPanel(QWidget* window, const QString& address, int opened_line_ms,
                 NetworkQuestion network_category, Hooks hooks);
    PairingPanel(const PairingPanel&) = delete;
    PairingPanel& operator=(const PairingPanel&) = delete;

    // The widgets, top to bottom.
    QLabel* qr() const { return qr_; }
    BreakingLabel* link() const { return link_; }  // the link, or the text that asks for one
    QLabel* opened() const { return opened_; }     // hidden while no phone has the page
    QLineEdit* address() const { return address_; }
    QWidget* address_list_button() const;  // opens the list of addresses, in the entry
    QLabel* public_network() const { return public_network_; }  // hidden unless public

    // The image the QR code shows; null while it shows none.
    const QImage& qr_image() const { return qr_image_; }
    // The pending redraw after an edit; null when none is pending.
    QTimer* pairing_job() const { return pairing_job_; }

    // Redraws the link and the QR code PAIRING_DELAY_MS from now, dropping a pending redraw.
    void schedule();
    // Redraws the link and the QR code from the address in the entry and the token now.
    void show();
    // Whether the QR code was drawn for another scale than its screen's.
    bool drawn_for_another_scale() const;

    // The phone at `peer` has opened the page: the line names it for a while.
    void show_opened(const std::string& peer);
    void hide_opened();
    // Whether the entry holds an address the user typed or picked, which the network's changes
    // leave alone.
    bool own_address() const { return own_address_; }
    // Opens the list of this computer's addresses under the entry.
    void show_address_list();
    // The panel's texts in the language now current. The link keeps the text it has.
    void relabel();

private:
    void attach_address_list();
    // A new guess of the computer's address: the entry follows unless it holds the user's own.
    void guessed(const AddressGuess& guess);
    bool showing_no_network() const { return no_network_ && !own_address_; }
    // Keeps room for the link under the QR code whatever it shows instead.
    void reserve_link_room();
    // Asks, off the UI thread, how Windows classes the network of the address in the entry;
    // no answer shows nothing.
    void check_network();
    void show_public_network(bool on);
    void set_public_network_text();
    // The opened line's text for the phone it names.
    QString opened_text() const;

    QPointer<QWidget> window_;
    Hooks hooks_;
    NetworkQuestion network_category_;
    QLabel* qr_;
    BreakingLabel* link_;
    QLabel* opened_;
    QLineEdit* address_;
    QLabel* public_network_;
    QImage qr_image_;
    QTimer* pairing_job_ = nullptr;
    QTimer* opened_timer_;
    std::string opened_peer_;
    // The latest network question; an older answer that arrives late is dropped.
    std::shared_ptr<std::atomic<unsigned>> network_question_ =
        std::make_shared<std::atomic<unsigned>>(0);
    bool public_network_on_ = false;
    std::string last_guess_;
    bool own_address_ = false;
    bool no_network_ = false;
    std::unique_ptr<AddressWatch> address_watch_;
};

}  // namespace zantrel
