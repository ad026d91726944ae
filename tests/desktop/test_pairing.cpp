// The pairing link, its QR code, the debounce of address edits and the token's rotation.
#include <fstream>

#include <QClipboard>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app_fixture.hpp"
#include "desktop/pairing.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/settings.hpp"
#include "desktop/window.hpp"
#include "lang/lang.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel::testing {
namespace {

bool shows_qr(const DesktopApp& app) {
    return !app.pairing().qr()->pixmap().isNull();
}

TEST_F(AppTest, LinkFollowsTheStrippedAddressOrShowsTheInvalidText) {
    DesktopApp& app = start();
    app.pairing().address()->setText("  192.168.0.7\t");
    app.show_pairing();
    EXPECT_EQ(app.pairing().link()->text().toStdString(),
              "http://192.168.0.7:8765/?token=" + app.token());
    EXPECT_TRUE(shows_qr(app));
    EXPECT_EQ(app.pairing().qr_image().size(), QSize(QR_SIZE, QR_SIZE));

    for (const char* invalid : {"192.168.0", "192.168.00.7", "", "192.168.0.7."}) {
        app.pairing().address()->setText(invalid);
        app.show_pairing();
        EXPECT_EQ(app.pairing().link()->text(), qs(tr("vi", "ip_invalid"))) << invalid;
        EXPECT_FALSE(shows_qr(app)) << invalid;
    }
    app.pairing().address()->setText("0.0.0.0");
    app.show_pairing();
    EXPECT_EQ(app.pairing().link()->text().toStdString(),
              "http://0.0.0.0:8765/?token=" + app.token());
}

TEST_F(AppTest, TokenTooLongForAQrCodeStillStartsAndShowsTheLink) {
    // A token far longer than any QR symbol holds, as a hand-edited settings file may have.
    const std::string token(5000, 'A');
    std::filesystem::create_directories(SETTINGS().parent_path());
    std::ofstream(SETTINGS()) << R"({"token": ")" << token << R"(", "folder": "photos"})";
    DesktopApp& app = start();
    app.pairing().address()->setText("10.1.2.3");
    app.show_pairing();
    EXPECT_EQ(app.token(), token);
    EXPECT_EQ(app.pairing().link()->text().toStdString(), "http://10.1.2.3:8765/?token=" + token);
    EXPECT_FALSE(shows_qr(app));
    EXPECT_TRUE(app.pairing().qr_image().isNull());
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
    // An address of its own: a machine without a network shows no link at all.
    app.pairing().address()->setText("192.168.1.23");
    app.show_pairing();
    const QString link = app.pairing().link()->text();
    EXPECT_TRUE(link.endsWith(qs("/?token=" + token)));
    EXPECT_EQ(app.pairing().link()->width(), 400);
    EXPECT_GT(QFontMetrics(app.pairing().link()->font()).horizontalAdvance(link), 3 * 400);

    // The label as it is on screen, against the whole link drawn on one line.
    QImage shown(app.pairing().link()->size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    app.pairing().link()->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    const QFontMetrics metrics(app.pairing().link()->font());
    QImage whole(metrics.horizontalAdvance(link) + 20, metrics.height() + 10, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        painter.setFont(app.pairing().link()->font());
        painter.setPen(
            app.pairing().link()->palette().color(app.pairing().link()->foregroundRole()));
        painter.drawText(QPoint(10, 5 + metrics.ascent()), link);
    }
    EXPECT_NEAR(ink(shown) / ink(whole), 1.0, 0.05);
}

// What zbarimg reads from an image, or an empty text.
QString decode(const QImage& image, const std::filesystem::path& file) {
    const QString saved = path_to_qstring(file);
    if (!image.save(saved)) return {};
    QProcess decoder;
    decoder.start(QStandardPaths::findExecutable("zbarimg"), {"--raw", "-q", saved});
    if (!decoder.waitForFinished(20000)) return {};
    return QString::fromUtf8(decoder.readAllStandardOutput()).trimmed();
}

TEST_F(AppTest, QrCodeDecodesToExactlyTheLinkShown) {
    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "no zbarimg";
    DesktopApp& app = start();
    for (const char* address : {"10.1.2.3", "255.255.255.255"}) {
        app.pairing().address()->setText(address);
        app.show_pairing();
        EXPECT_EQ(decode(app.pairing().qr()->pixmap().toImage(), home_ / "qr.png"),
                  app.pairing().link()->text());
    }
}

// The widths of the runs of equal pixels along one row of an image.
std::vector<int> runs(const QImage& image, int y) {
    std::vector<int> out;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const uchar* row = gray.constScanLine(y);
    int length = 1;
    for (int x = 1; x < gray.width(); ++x) {
        if (row[x] == row[x - 1]) {
            ++length;
            continue;
        }
        out.push_back(length);
        length = 1;
    }
    out.push_back(length);
    return out;
}

// At each scale of the screen the code fills the same square, each module a whole number of
// the screen's own pixels, pure black or white, and reads back as the link.
TEST(QrCode, ModulesAreWholeDevicePixelsAtEveryScaleAndDecode) {
    const std::string link = "http://192.168.1.23:8765/?token=q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A";
    const bool can_decode = !QStandardPaths::findExecutable("zbarimg").isEmpty();
    QTemporaryDir dir;
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        const QImage image = qr_code_image(link, scale);
        ASSERT_FALSE(image.isNull()) << scale;
        EXPECT_EQ(image.width(), std::lround(QR_SIZE * scale)) << scale;
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(QR_SIZE, QR_SIZE)) << scale;
        // The top-left finder pattern's corner is the first dark pixel on the diagonal; its
        // top edge is seven modules wide.
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        int corner = 0;
        while (corner < gray.height() && gray.constScanLine(corner)[corner] != 0) ++corner;
        int edge = 0;
        for (int x = corner; x < gray.width() && gray.constScanLine(corner)[x] == 0; ++x) ++edge;
        EXPECT_EQ(edge % 7, 0) << scale;
        const int module = edge / 7;
        EXPECT_GE(module, static_cast<int>(5 * scale)) << scale;
        for (int y = corner; y < gray.height() - corner; y += module) {
            const std::vector<int> widths = runs(image, y);
            // Between the white margins every run is whole modules.
            for (std::size_t i = 1; i + 1 < widths.size(); ++i)
                ASSERT_EQ(widths[i] % module, 0) << scale << " row " << y;
        }
        for (int y = 0; y < gray.height(); ++y)
            for (int x = 0; x < gray.width(); ++x)
                ASSERT_TRUE(gray.constScanLine(y)[x] == 0 || gray.constScanLine(y)[x] == 255);
        if (can_decode) {
            EXPECT_EQ(decode(image, std::filesystem::path(dir.path().toStdString()) / "qr.png"),
                      qs(link))
                << scale;
        }
    }
}

// A link breaks only before its "?" or after an "=", never at a hyphen of the token; it can
// be selected from the keyboard and copied whole, without the breaks.
TEST_F(AppTest, TheLinkBreaksAtItsQueryAndIsSelectableAndCopiedWhole) {
    // A token with a hyphen and an underscore, as the settings file gives it.
    write_settings({"q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", "", true, "vi"});
    DesktopApp& app = start();
    app.pairing().address()->setText("192.168.100.123");
    app.show_pairing();
    QApplication::processEvents();
    const QString link = app.pairing().link()->text();
    const QStringList lines = app.pairing().link()->lines();
    ASSERT_GE(lines.size(), 2) << "the link fits on one line: nothing to break";
    EXPECT_EQ(lines.join(""), link);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const bool at_query = lines[i + 1].startsWith('?') || lines[i].endsWith('=');
        EXPECT_TRUE(at_query) << lines.join(" | ").toStdString();
    }
    app.root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root()));
    app.pairing().link()->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(app.pairing().link(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(app.pairing().link()->selected_text(), app.pairing().link()->text());
    QTest::keyClick(app.pairing().link(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), app.pairing().link()->text());
    // Shift with the arrows selects from the end back.
    QTest::keyClick(app.pairing().link(), Qt::Key_End);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(app.pairing().link(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(app.pairing().link()->selected_text(), app.pairing().link()->text().right(5));

    // With the mouse: from the first character to past the last.
    const QPoint start = app.pairing().link()->contentsRect().topLeft() + QPoint(1, 3);
    const QPoint end = app.pairing().link()->contentsRect().bottomRight() - QPoint(1, 3);
    QTest::mousePress(app.pairing().link(), Qt::LeftButton, {}, start);
    QTest::mouseMove(app.pairing().link(), end);
    QTest::mouseRelease(app.pairing().link(), Qt::LeftButton, {}, end);
    EXPECT_EQ(app.pairing().link()->selected_text(), app.pairing().link()->text());
}

TEST_F(AppTest, BurstOfAddressEditsRedrawsOnceAfterTheLastEdit) {
    DesktopApp& app = start();
    app.pairing().address()->setText("10.0.0.1");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app.pairing().link()->text().contains("10.0.0.1"); }, 2000));

    // An invalid moment in the middle of typing never shows.
    for (const char* text : {"10.0.0.", "10.0.0.2", "10.0.0.25"})
        app.pairing().address()->setText(text);
    EXPECT_TRUE(app.pairing().link()->text().contains("10.0.0.1:"));
    QTest::qWait(PAIRING_DELAY_MS / 2);
    EXPECT_TRUE(app.pairing().link()->text().contains("10.0.0.1:"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return app.pairing().link()->text().contains("10.0.0.25:"); }, 2000));
    EXPECT_EQ(app.pairing().pairing_job(), nullptr);
}

TEST_F(AppTest, RotationAnsweredNoChangesNothing) {
    DesktopApp& app = start();
    const std::string token = app.token();
    const QString link = app.pairing().link()->text();
    const std::string settings = read_all(settings_file());
    rec_.answer = false;
    app.reset_pairing();
    ASSERT_EQ(rec_.questions.size(), 1u);
    EXPECT_EQ(rec_.questions[0].title, qs(tr("vi", "reset_title")));
    EXPECT_EQ(rec_.questions[0].text, qs(tr("vi", "reset_body")));
    EXPECT_EQ(app.token(), token);
    EXPECT_EQ(app.server()->token(), token);
    EXPECT_EQ(app.pairing().link()->text(), link);
    EXPECT_EQ(read_all(settings_file()), settings);
}

TEST_F(AppTest, RotationAnsweredYesTakesEffectEverywhere) {
    DesktopApp& app = start();
    app.pairing().address()->setText("192.168.1.23");
    const std::string old_token = app.token();
    app.pairing().show_opened("192.168.1.57");
    ASSERT_FALSE(app.pairing().opened()->isHidden());
    rec_.answer = true;
    app.reset_pairing();
    // The phone that had the page open holds a link that no longer works.
    EXPECT_TRUE(app.pairing().opened()->isHidden());
    EXPECT_NE(app.token(), old_token);
    EXPECT_EQ(app.token().size(), 32u);
    EXPECT_EQ(app.server()->token(), app.token());
    EXPECT_TRUE(app.pairing().link()->text().endsWith(qs("/?token=" + app.token())));
    EXPECT_NE(read_all(settings_file()).find("\"token\": \"" + app.token() + "\""),
              std::string::npos);

    // Rotating while the address is invalid keeps the invalid text; a correction then shows
    // the new token.
    app.pairing().address()->setText("nope");
    app.show_pairing();
    app.reset_pairing();
    EXPECT_EQ(app.pairing().link()->text(), qs(tr("vi", "ip_invalid")));
    EXPECT_EQ(app.server()->token(), app.token());
    app.pairing().address()->setText("172.16.5.4");
    app.show_pairing();
    EXPECT_EQ(app.pairing().link()->text().toStdString(),
              "http://172.16.5.4:8765/?token=" + app.token());
}

}  // namespace
}  // namespace zantrel::testing
