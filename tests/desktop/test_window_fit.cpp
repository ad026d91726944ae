// The window on the screens people have, under a real X server with a window manager and a
// panel along the bottom: every row reachable, the window inside the room the panel leaves,
// in both languages, with the line of an opened page and three recent photos. The screen's
// size and scale come from ZANTREL_FIT_SCREEN ("1366x768") and ZANTREL_FIT_SCALE ("1.5").
// Writes the screenshots when ZANTREL_SCREENSHOTS names a folder.
#include <algorithm>

#include <QAbstractButton>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include "app_fixture.hpp"
#include "arrival_helpers.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/receiving_notice.hpp"
#include "desktop/recent_row.hpp"
#include "receiver/socket.hpp"
#include "test_x_session.hpp"

namespace zantrel::testing {
namespace {

std::string screen_size() {
    const QString size = qEnvironmentVariable("ZANTREL_FIT_SCREEN", "1366x768");
    return size.toStdString();
}

QString scale_text() {
    return qEnvironmentVariable("ZANTREL_FIT_SCALE", "1");
}

class WindowFitTest : public AppTest {
protected:
    // The controller in `code`'s language with everything the window can show at once.
    DesktopApp& start_full(const char* code) {
        const auto photos = home_ / "Pictures" / "Zantrel";
        std::filesystem::create_directories(photos);
        write_all(settings_file(),
                  std::string(R"({"token": "q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", )") +
                      R"("folder": ")" + photos.string() + R"(", "auto": true, "lang": ")" + code +
                      R"("})");
        DesktopApp& app = start();
        app.pairing().address()->setText("192.168.1.23");
        app.show_pairing();
        for (int hue : {200, 20, 120}) {
            const auto path = photos / ("IMG_" + std::to_string(hue) + ".jpg");
            write_all(path, scene(hue, hue == 20).toStdString());
            app.received(path);
        }
        app.read_events();
        app.pairing().show_opened("192.168.1.57");
        const auto thumbs = app.ui().recent->thumbnails();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(thumbs.begin(), thumbs.end(),
                                   [](const ThumbnailLabel* t) { return !t->pixmap().isNull(); });
            },
            10000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.root()));
        return app;
    }

    // Every row of the window, top to bottom.
    static std::vector<QWidget*> rows(DesktopApp& app) {
        std::vector<QWidget*> all{app.ui().language_box,   app.pairing().qr(),
                                  app.pairing().link(),    app.pairing().opened(),
                                  app.ui().folder,         app.ui().auto_box,
                                  app.ui().autostart,      app.ui().desktop_link,
                                  app.pairing().address(), app.ui().status};
        for (const auto& [key, widgets] : app.labels())
            for (QWidget* widget : widgets) all.push_back(widget);
        for (ThumbnailLabel* thumb : app.ui().recent->thumbnails()) all.push_back(thumb);
        all.push_back(app.folder_check().line());
        // The notice stands in for the QR code and the link, which keep their room hidden;
        // a line that isn't showing has nothing to reach.
        if (app.receiving_notice()->covering()) all.push_back(app.receiving_notice());
        std::erase_if(all, [](const QWidget* widget) { return widget->isHidden(); });
        return all;
    }

    // The window lies inside the room that the panel leaves, and each row can be brought into
    // view and then lies whole inside it.
    static void expect_everything_reachable(DesktopApp& app, const std::string& what) {
        const QRect room = app.root()->screen()->availableGeometry();
        EXPECT_LT(room.height(), app.root()->screen()->geometry().height()) << what;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return room.contains(app.root()->frameGeometry()); }, 5000))
            << what << ": window " << app.root()->frameGeometry().y() << "+"
            << app.root()->frameGeometry().height() << " in " << room.y() << "+" << room.height();
        EXPECT_EQ(app.root()->width(), WINDOW_WIDTH) << what;
        QWidget* view = app.ui().rows->viewport();
        for (QWidget* row : rows(app)) {
            // The status line and the photos are pinned below the rows: in view as they are.
            if (!view->isAncestorOf(row)) {
                const QRect pinned(row->mapTo(app.root(), QPoint(0, 0)), row->size());
                EXPECT_TRUE(app.root()->rect().contains(pinned))
                    << what << ": pinned " << row->metaObject()->className() << " at " << pinned.y()
                    << "+" << pinned.height() << " of " << app.root()->height();
                continue;
            }
            // The whole row, not only an entry's cursor, which ensureWidgetVisible would take.
            const QRect in_rows(row->mapTo(app.ui().rows->widget(), QPoint(0, 0)), row->size());
            QScrollBar* bar = app.ui().rows->verticalScrollBar();
            if (in_rows.bottom() + 1 > bar->value() + view->height())
                bar->setValue(in_rows.bottom() + 1 - view->height());
            if (in_rows.top() < bar->value()) bar->setValue(in_rows.top());
            QApplication::processEvents();
            const QRect shown(row->mapTo(view, QPoint(0, 0)), row->size());
            EXPECT_TRUE(view->rect().contains(shown))
                << what << ": " << row->metaObject()->className() << " "
                << row->accessibleName().toStdString() << " at " << shown.y() << "+"
                << shown.height() << " of " << view->height();
        }
        app.ui().rows->verticalScrollBar()->setValue(0);
    }

    // The window with its frame as the screen shows it, scrolled to the top and to the
    // bottom, with the middle photo copied.
    static void screenshots(DesktopApp& app, const QString& name) {
        const QString target = qEnvironmentVariable("ZANTREL_SCREENSHOTS");
        if (target.isEmpty()) return;
        // The folder as a user's would read; the photos were stored before the change.
        app.ui().folder->setText("/home/minh/Pictures/Zantrel");
        app.ui().recent->mark(app.ui().recent->paths()[1]);
        grab_both_ends(app, target + "/" + name);
    }

    // The window with its frame, scrolled to the top and to the bottom: `stem`-top.png and
    // `stem`-bottom.png.
    static void grab_both_ends(DesktopApp& app, const QString& stem) {
        for (const char* end : {"top", "bottom"}) {
            QScrollBar* bar = app.ui().rows->verticalScrollBar();
            bar->setValue(std::string(end) == "top" ? 0 : bar->maximum());
            QTest::qWait(300);
            const QRect frame = app.root()->frameGeometry();
            EXPECT_TRUE(QGuiApplication::primaryScreen()
                            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                            .save(stem + "-" + end + ".png"));
        }
    }
};

TEST_F(WindowFitTest, EveryRowIsReachableInBothLanguagesAndAfterASwitch) {
    const QString screen = QString::fromStdString(screen_size()) + "@" + scale_text();
    for (const auto& [code, other] : {std::pair{"vi", 1}, std::pair{"en", 0}}) {
        DesktopApp& app = start_full(code);
        expect_everything_reachable(app, screen.toStdString() + " " + code);
        screenshots(app, "window-fit-" + QString::fromStdString(screen_size()) + "-" +
                             QString(scale_text()).replace('.', '_') + "-" + code);
        // The other language's texts take other lines.
        app.ui().language_box->setCurrentIndex(other);
        emit app.ui().language_box->activated(other);
        expect_everything_reachable(app, screen.toStdString() + " " + code + " switched");
        app_.reset();
    }
}

// What goes wrong, on each screen and in both languages: the notice over the QR code while
// another program holds the port, the folder's problem under its entry, a photo not pasted
// for want of a tool; each reachable, the window inside its room.
TEST_F(WindowFitTest, TheWarningsAreReachableInBothLanguages) {
    const QString screen = QString::fromStdString(screen_size()) + "@" + scale_text();
    const Socket holder = listen_tcp4("0.0.0.0", 0);
    for (const char* code : {"vi", "en"}) {
        write_all(settings_file(),
                  std::string(R"({"token": "q7Hc2xN0-vTgK4bWm9EoZs_1RjLpYd3A", )") +
                      R"("folder": "/proc/version", "auto": true, "lang": ")" + code + R"("})");
        AppOptions o = options(local_port(holder));
        o.paste = [](const std::filesystem::path&, std::uintptr_t) {
            return PasteResult::because(PasteReason::tool_missing, "xdotool", "xdotool");
        };
        DesktopApp& app = start(std::move(o));
        const auto photo = home_ / "IMG_20270103_101500_3f9a0c1b2d4e.jpg";
        write_all(photo, scene(200, false).toStdString());
        app.received(photo);
        app.read_events();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root()));
        EXPECT_TRUE(app.receiving_notice()->covering());
        EXPECT_FALSE(app.folder_check().line()->text().isEmpty());
        expect_everything_reachable(app, screen.toStdString() + " " + code);
        const QString target = qEnvironmentVariable("ZANTREL_SCREENSHOTS");
        if (!target.isEmpty()) {
            grab_both_ends(app, target + "/window-warnings-" +
                                    QString::fromStdString(screen_size()) + "-" +
                                    QString(scale_text()).replace('.', '_') + "-" + code);
        }
        app_.reset();
        rec_.errors.clear();
    }
}

// On a screen with room enough the window keeps its fitted height and shows no scroll bar.
TEST_F(WindowFitTest, AWindowThatFitsDoesNotScroll) {
    DesktopApp& app = start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root()));
    const int wanted = app.root()->layout()->totalHeightForWidth(WINDOW_WIDTH);
    // The window manager's frame and its panel's strut can arrive after the window shows;
    // the window fits itself again then.
    (void)QTest::qWaitFor(
        [&] { return app.root()->height() == std::min(wanted, app.room_height()); }, 5000);
    if (wanted > app.room_height()) GTEST_SKIP() << "this screen is too short for the window";
    EXPECT_EQ(app.root()->height(), wanted);
    EXPECT_FALSE(app.ui().rows->verticalScrollBar()->isVisible());
}

// The QR code as the screen shows it at this scale: sharp enough for a reader.
TEST_F(WindowFitTest, TheQrCodeOnScreenDecodes) {
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    if (zbarimg.isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
    DesktopApp& app = start();
    app.pairing().address()->setText("192.168.1.23");
    app.show_pairing();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root()));
    QTest::qWait(200);
    const QPoint at = app.pairing().qr()->mapToGlobal(QPoint(0, 0));
    const QString image = path_to_qstring(home_ / "qr-on-screen.png");
    ASSERT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, at.x(), at.y(), app.pairing().qr()->width(),
                                 app.pairing().qr()->height())
                    .save(image));
    QProcess decoder;
    decoder.start(zbarimg, {"--raw", "-q", image});
    ASSERT_TRUE(decoder.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(decoder.readAllStandardOutput()).trimmed(),
              app.pairing().link()->text());
}

}  // namespace
}  // namespace zantrel::testing

int main(int argc, char** argv) {
    // Read when the application is made.
    qputenv("QT_SCALE_FACTOR", zantrel::testing::scale_text().toLocal8Bit());
    return zantrel::testing::run_tests_on_desktop(argc, argv,
                                                  zantrel::testing::screen_size() + "x24");
}
