// The pairing link, its QR code, the debounce of address edits and the token's rotation.
#include <fstream>

#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app_fixture.hpp"
#include "desktop/pairing.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel::testing {
namespace {

bool shows_qr(const DesktopApp& app) {
    return !app.ui.qr->pixmap().isNull();
}

TEST_F(AppTest, LinkFollowsTheStrippedAddressOrShowsTheInvalidText) {
    DesktopApp& app = start();
    app.ui.address->setText("  192.168.0.7\t");
    app.show_pairing();
    EXPECT_EQ(app.ui.link->text().toStdString(), "http://192.168.0.7:8765/?token=" + app.token);
    EXPECT_TRUE(shows_qr(app));
    EXPECT_EQ(app.qr_image.size(), QSize(QR_SIZE, QR_SIZE));

    for (const char* invalid : {"192.168.0", "192.168.00.7", "", "192.168.0.7."}) {
        app.ui.address->setText(invalid);
        app.show_pairing();
        EXPECT_EQ(app.ui.link->text(), qs(tr("vi", "ip_invalid"))) << invalid;
        EXPECT_FALSE(shows_qr(app)) << invalid;
    }
    app.ui.address->setText("0.0.0.0");
    app.show_pairing();
    EXPECT_EQ(app.ui.link->text().toStdString(), "http://0.0.0.0:8765/?token=" + app.token);
}

TEST_F(AppTest, TokenTooLongForAQrCodeStillStartsAndShowsTheLink) {
    // A token far longer than any QR symbol holds, as a hand-edited settings file may have.
    const std::string token(5000, 'A');
    std::filesystem::create_directories(SETTINGS().parent_path());
    std::ofstream(SETTINGS()) << R"({"token": ")" << token << R"(", "folder": "photos"})";
    DesktopApp& app = start();
    app.ui.address->setText("10.1.2.3");
    app.show_pairing();
    EXPECT_EQ(app.token, token);
    EXPECT_EQ(app.ui.link->text().toStdString(), "http://10.1.2.3:8765/?token=" + token);
    EXPECT_FALSE(shows_qr(app));
    EXPECT_TRUE(app.qr_image.isNull());
}

// How much ink a picture of dark text on a light ground holds.
double ink(const QImage& picture) {
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    double total = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) total += 255 - row[x];
    }
    return total;
}

// A hand-edited token that is one word far wider than the link's 400 pixels: the link breaks
// inside it and all of it is drawn within the label, whose text stays the exact link.
TEST_F(AppTest, ALinkWiderThanItsRowBreaksInsideTheWordAndShowsWhole) {
    const std::string token(120, 'W');
    std::filesystem::create_directories(SETTINGS().parent_path());
    std::ofstream(SETTINGS()) << R"({"token": ")" << token << R"(", "folder": "photos"})";
    DesktopApp& app = start();
    const QString link = app.ui.link->text();
    EXPECT_TRUE(link.endsWith(qs("/?token=" + token)));
    EXPECT_EQ(app.ui.link->width(), 400);
    EXPECT_GT(QFontMetrics(app.ui.link->font()).horizontalAdvance(link), 3 * 400);

    // The label as it is on screen, against the whole link drawn on one line.
    QImage shown(app.ui.link->size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    app.ui.link->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    const QFontMetrics metrics(app.ui.link->font());
    QImage whole(metrics.horizontalAdvance(link) + 20, metrics.height() + 10, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        painter.setFont(app.ui.link->font());
        painter.setPen(app.ui.link->palette().color(app.ui.link->foregroundRole()));
        painter.drawText(QPoint(10, 5 + metrics.ascent()), link);
    }
    EXPECT_NEAR(ink(shown) / ink(whole), 1.0, 0.05);
}

TEST_F(AppTest, QrCodeDecodesToExactlyTheLinkShown) {
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    if (zbarimg.isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
    DesktopApp& app = start();
    for (const char* address : {"10.1.2.3", "255.255.255.255"}) {
        app.ui.address->setText(address);
        app.show_pairing();
        const QString image = path_to_qstring(home_ / "qr.png");
        ASSERT_TRUE(app.ui.qr->pixmap().toImage().save(image));
        QProcess decoder;
        decoder.start(zbarimg, {"--raw", "-q", image});
        ASSERT_TRUE(decoder.waitForFinished(20000));
        EXPECT_EQ(QString::fromUtf8(decoder.readAllStandardOutput()).trimmed(),
                  app.ui.link->text());
    }
}

TEST_F(AppTest, BurstOfAddressEditsRedrawsOnceAfterTheLastEdit) {
    DesktopApp& app = start();
    app.ui.address->setText("10.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.ui.link->text().contains("10.0.0.1"); }, 2000));

    // An invalid moment in the middle of typing never shows.
    for (const char* text : {"10.0.0.", "10.0.0.2", "10.0.0.25"}) app.ui.address->setText(text);
    EXPECT_TRUE(app.ui.link->text().contains("10.0.0.1:"));
    QTest::qWait(PAIRING_DELAY_MS / 2);
    EXPECT_TRUE(app.ui.link->text().contains("10.0.0.1:"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.ui.link->text().contains("10.0.0.25:"); }, 2000));
    EXPECT_EQ(app.pairing_job, nullptr);
}

TEST_F(AppTest, RotationAnsweredNoChangesNothing) {
    DesktopApp& app = start();
    const std::string token = app.token;
    const QString link = app.ui.link->text();
    const std::string settings = read_all(settings_file());
    rec_.answer = false;
    app.reset_pairing();
    ASSERT_EQ(rec_.questions.size(), 1u);
    EXPECT_EQ(rec_.questions[0].title, qs(tr("vi", "reset_title")));
    EXPECT_EQ(rec_.questions[0].text, qs(tr("vi", "reset_body")));
    EXPECT_EQ(app.token, token);
    EXPECT_EQ(app.server->token(), token);
    EXPECT_EQ(app.ui.link->text(), link);
    EXPECT_EQ(read_all(settings_file()), settings);
}

TEST_F(AppTest, RotationAnsweredYesTakesEffectEverywhere) {
    DesktopApp& app = start();
    const std::string old_token = app.token;
    rec_.answer = true;
    app.reset_pairing();
    EXPECT_NE(app.token, old_token);
    EXPECT_EQ(app.token.size(), 32u);
    EXPECT_EQ(app.server->token(), app.token);
    EXPECT_TRUE(app.ui.link->text().endsWith(qs("/?token=" + app.token)));
    EXPECT_NE(read_all(settings_file()).find("\"token\": \"" + app.token + "\""),
              std::string::npos);

    // Rotating while the address is invalid keeps the invalid text; a correction then shows
    // the new token.
    app.ui.address->setText("nope");
    app.show_pairing();
    app.reset_pairing();
    EXPECT_EQ(app.ui.link->text(), qs(tr("vi", "ip_invalid")));
    EXPECT_EQ(app.server->token(), app.token);
    app.ui.address->setText("172.16.5.4");
    app.show_pairing();
    EXPECT_EQ(app.ui.link->text().toStdString(), "http://172.16.5.4:8765/?token=" + app.token);
}

}  // namespace
}  // namespace zantrel::testing
