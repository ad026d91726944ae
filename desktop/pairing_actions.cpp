// The controller's side of the pairing link: debounce, redraw and rotation.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "desktop/desktop_app.hpp"
#include "desktop/pairing.hpp"
#include "desktop/platform/ipv4.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/settings.hpp"
#include "desktop/ui_guard.hpp"
#include "lang/lang.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel {

void DesktopApp::schedule_pairing() {
    if (pairing_job) {
        pairing_job->stop();
        pairing_job->deleteLater();
    }
    auto* timer = new QTimer(root);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, root, guarded([this] { show_pairing(); }));
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(PAIRING_DELAY_MS);
    pairing_job = timer;
}

void DesktopApp::show_pairing() {
    // Forgotten, not cancelled: a timer still pending fires later and redraws once more.
    pairing_job = nullptr;
    const QString text = ui.address->text().trimmed();
    const auto parsed = parse_ipv4(text.toStdString());
    check_network();
    if (!parsed) {
        ui.link->setText(qs(tr(lang, "ip_invalid")));
        ui.qr->clear();
        qr_image = QImage();
        return;
    }
    const std::string pairing = pairing_link(ipv4_text(*parsed), PORT, token);
    ui.link->setText(qs(pairing));
    // Drawn for the screen's own pixels: whole device pixels per module stay sharp.
    qr_image = qr_code_image(pairing, ui.qr->devicePixelRatioF());
    if (qr_image.isNull()) {
        ui.qr->clear();
    } else {
        QPixmap shown = QPixmap::fromImage(qr_image);
        shown.setDevicePixelRatio(qr_image.devicePixelRatio());
        ui.qr->setPixmap(shown);
    }
}

void DesktopApp::check_network() {
    const unsigned question = ++*network_question_;
    const auto parsed = parse_ipv4(ui.address->text().trimmed().toStdString());
    const auto show = [this](bool on) {
        public_network_ = on;
        if (on) ui.public_network->setText(qs(tr(lang, "public_network")));
        ui.public_network->setVisible(on);
        fit_window();
    };
    if (public_network_) show(false);
    if (!parsed || (!options_.network_category && !NETWORK_CATEGORY_KNOWN)) return;
    auto ask = options_.network_category ? options_.network_category : zantrel::network_category;
    const QPointer<MainWindow> window = root;
    const auto latest = network_question_;
    QThreadPool::globalInstance()->start(
        [ask, address = ipv4_text(*parsed), window, latest, question, show] {
            NetworkCategory category = NetworkCategory::unknown;
            try {
                category = ask(address);
            } catch (...) {
                // No answer: nothing is shown.
            }
            if (category != NetworkCategory::public_network) return;
            // Back on the UI thread, if the window still exists and the address is the same.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [window, latest, question, show] {
                    if (window && latest->load() == question) show(true);
                },
                Qt::QueuedConnection);
        });
}

void DesktopApp::reset_pairing() {
    const Question question{text("reset_title"), text("reset_body"), text("yes"), text("no")};
    if (!options_.dialogs.ask(root, question)) return;
    token = new_token();
    if (server) server->set_token(token);
    // The phone that had the page open holds the old link, which no longer works.
    hide_opened();
    show_pairing();
    save_settings();
}

}  // namespace zantrel
