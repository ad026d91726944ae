// The controller's side of the pairing link: debounce, redraw and rotation.
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include "desktop/desktop_app.hpp"
#include "desktop/ipv4.hpp"
#include "desktop/pairing.hpp"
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
    if (!parsed) {
        ui.link->setText(qs(tr(lang, "ip_invalid")));
        ui.qr->clear();
        qr_image = QImage();
        return;
    }
    const std::string pairing = pairing_link(ipv4_text(*parsed), PORT, token);
    ui.link->setText(qs(pairing));
    qr_image = qr_code_image(pairing);
    if (qr_image.isNull())
        ui.qr->clear();
    else
        ui.qr->setPixmap(QPixmap::fromImage(qr_image));
}

void DesktopApp::reset_pairing() {
    if (!options_.dialogs.ask(root, qs(tr(lang, "reset_title")), qs(tr(lang, "reset_body"))))
        return;
    token = new_token();
    if (server) server->set_token(token);
    show_pairing();
    save_settings();
}

}  // namespace zantrel
