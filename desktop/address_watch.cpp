#include "desktop/address_watch.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <utility>

#include "desktop/platform/interface_addresses.hpp"
#include "desktop/platform/ipv4.hpp"
#include "desktop/ui_guard.hpp"

namespace zantrel {

namespace {

bool loopback(const std::string& address) {
    const auto parsed = parse_ipv4(address);
    return !parsed || (*parsed)[0] == 127;
}

}  // namespace

AddressGuess guess_address() {
    return guess_from_route(local_ip());
}

AddressGuess guess_from_route(const std::string& route) {
    AddressGuess guess{route, false};
    if (!loopback(guess.address)) return guess;
    // No route out (a network without a gateway, or none at all): an interface that is up
    // may still be on the phone's network.
    const std::vector<InterfaceAddress> up = interface_addresses();
    if (!up.empty())
        guess.address = up.front().address;
    else
        guess.no_network = true;
    return guess;
}

// What the watch shares with the guess under way: the last guess, whether one runs, whether
// the watch still exists. Used on the UI thread, except `running`.
struct AddressWatch::Shared {
    AddressGuess last;
    std::function<void(const AddressGuess&)> changed;
    std::atomic<bool> running{false};
    bool alive = true;
};

AddressWatch::AddressWatch(QWidget* window, AddressGuess first,
                           std::function<void(const AddressGuess&)> changed)
    : window_(window), shared_(std::make_shared<Shared>()), timer_(new QTimer(window)) {
    shared_->last = std::move(first);
    shared_->changed = std::move(changed);
    QObject::connect(timer_, &QTimer::timeout, window, guarded([this] { poll(); }));
    timer_->start(ADDRESS_POLL_MS);
}

AddressWatch::~AddressWatch() {
    shared_->alive = false;
    if (window_) delete timer_;
}

void AddressWatch::poll() {
    if (shared_->running.exchange(true)) return;
    QThreadPool::globalInstance()->start([shared = shared_, window = window_] {
        AddressGuess guess;
        bool answered = true;
        try {
            guess = guess_address();
        } catch (...) {
            answered = false;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, window, guess = std::move(guess), answered] {
                shared->running = false;
                if (!answered || !shared->alive || !window || guess == shared->last) return;
                shared->last = guess;
                guarded([&] { shared->changed(guess); })();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace zantrel
