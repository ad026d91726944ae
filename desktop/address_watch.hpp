#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QTimer;
class QWidget;

namespace zantrel {

// How often the computer's addresses are looked at again, in milliseconds.
inline constexpr int ADDRESS_POLL_MS = 2000;

// Where a phone on the same network would find this computer.
struct AddressGuess {
    std::string address;  // dotted-decimal
    // Only the loopback interface is up: no phone can reach the computer at any address.
    bool no_network = false;
    bool operator==(const AddressGuess&) const = default;
};

// The route's address (local_ip); where the route gives only a loopback address but an
// interface is up, that interface's first address. Asks the system; no network traffic, but
// the host-name lookup behind local_ip may wait on the resolver, so it belongs off the UI
// thread.
AddressGuess guess_address();
// The same for the address the route gave (local_ip's answer).
AddressGuess guess_from_route(const std::string& route);

// Guesses the address again every ADDRESS_POLL_MS on a thread of Qt's pool, and runs
// `changed` on the UI thread whenever the guess differs from the one before: a new DHCP
// lease, another Wi-Fi, the network gone or back. One guess at a time; nothing is reported
// once the watch or `window` is gone.
class AddressWatch {
public:
    AddressWatch(QWidget* window, AddressGuess first,
                 std::function<void(const AddressGuess&)> changed);
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

private:
    struct Shared;
    void poll();

    QPointer<QWidget> window_;
    std::shared_ptr<Shared> shared_;
    QTimer* timer_;
};

}  // namespace zantrel
