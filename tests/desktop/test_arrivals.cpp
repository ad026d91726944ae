// What the window shows of a phone and its photos, under a real X server with a tray host:
// the line that names the phone which opened the page and the row of recent arrivals with
// the real clipboard and drag and drop.
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include "app_fixture.hpp"
#include "arrival_helpers.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/recent_row.hpp"
#include "lang/lang.hpp"
#include "platform/test_paste_display.hpp"
#include "platform/test_paste_support.hpp"
#include "receiver/photo_server.hpp"

namespace zantrel::testing {
namespace {

QString opened_text(const char* code, const std::string& peer) {
    return qs(fill(tr(code, "page_opened"), "{address}", peer));
}

QByteArray solid_png(QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return encode(image, "png");
}

// Whether a pinned line lies whole inside the window, without any scrolling.
bool in_view(DesktopApp& app, QWidget* line) {
    return line->isVisible() &&
           app.root()->rect().contains(QRect(line->mapTo(app.root(), QPoint(0, 0)), line->size()));
}

class ArrivalsTest : public AppTest {
protected:
    // The controller, serving the pairing page from the build tree's web folder.
    DesktopApp& start(AppOptions o) {
        DesktopApp& app = AppTest::start(std::move(o));
        app.server()->set_web_dir(path_from_qstring(QCoreApplication::applicationDirPath()) / ".." /
                                  "web");
        return app;
    }
    DesktopApp& start() { return start(options()); }
    // Every event the handler threads queued reaches the window now.
    void poll() { app_->read_events(); }
    // Lets a few polls run; for checking that something does not appear.
    static void let_polls_run() { QTest::qWait(3 * EVENT_POLL_MS); }
};

TEST_F(ArrivalsTest, OnlyThePageWithTheTokenShowsTheOpenedLineWithThePhonesAddress) {
    DesktopApp& app = start();
    const std::uint16_t port = app.server_port();
    QApplication::processEvents();
    const int plain_height = app.root()->height();
    const QPoint folder_at = app.ui().folder->mapTo(app.root(), QPoint(0, 0));
    ASSERT_TRUE(app.pairing().opened()->isHidden());

    EXPECT_EQ(open_page("127.0.0.58", port, "wrong-token"), "HTTP/1.0 403 Forbidden");
    EXPECT_EQ(open_page("127.0.0.59", port, ""), "HTTP/1.0 403 Forbidden");
    EXPECT_TRUE(zantrel::test::exchange_from("127.0.0.60", port, "GET /app.js HTTP/1.0\r\n\r\n")
                    .starts_with("HTTP/1.0 200"));
    poll();
    let_polls_run();
    EXPECT_TRUE(app.pairing().opened()->isHidden());
    EXPECT_EQ(app.root()->height(), plain_height);

    EXPECT_EQ(open_page("127.0.0.57", port, app.token()), "HTTP/1.0 200 OK");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.pairing().opened()->isVisible(); }, 5000));
    EXPECT_EQ(app.pairing().opened()->text(), opened_text("vi", "127.0.0.57"));
    // Its own line, between the link and the rotate button, in the room it kept: the window
    // and the rows under it stay where they were, and the status line keeps its text.
    EXPECT_GT(app.pairing().opened()->geometry().top(), app.pairing().link()->geometry().bottom());
    EXPECT_EQ(app.ui().status->text(), qs(tr("vi", "waiting")));
    QApplication::processEvents();
    EXPECT_EQ(app.root()->height(), plain_height);
    EXPECT_EQ(app.ui().folder->mapTo(app.root(), QPoint(0, 0)), folder_at);

    // A second phone, or a reload, names the latest; a language change retranslates it.
    EXPECT_EQ(open_page("127.0.0.61", port, app.token()), "HTTP/1.0 200 OK");
    poll();
    EXPECT_EQ(app.pairing().opened()->text(), opened_text("vi", "127.0.0.61"));
    app.ui().language_box->setCurrentIndex(1);
    emit app.ui().language_box->activated(1);
    EXPECT_EQ(app.pairing().opened()->text(), opened_text("en", "127.0.0.61"));

    // The photo that follows is what the line was waiting for.
    ASSERT_FALSE(upload_as_page(port, app.token(), solid_png(Qt::green), "image/png").empty());
    poll();
    EXPECT_TRUE(app.pairing().opened()->isHidden());
}

TEST_F(ArrivalsTest, TheOpenedLineGoesAwayAfterAWhile) {
    AppOptions o = options();
    o.opened_line_ms = 300;
    DesktopApp& app = start(std::move(o));
    ASSERT_EQ(open_page("127.0.0.57", app.server_port(), app.token()), "HTTP/1.0 200 OK");
    poll();
    ASSERT_TRUE(app.pairing().opened()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.pairing().opened()->isHidden(); }, 5000));
}

TEST_F(ArrivalsTest, RecentPhotosStandNewestFirstAndAClickCopiesThatPhotoUpright) {
    DesktopApp& app = start();
    QApplication::processEvents();
    const int plain_height = app.root()->height();
    EXPECT_TRUE(app.ui().recent->isHidden());

    const std::uint16_t port = app.server_port();
    const std::string sideways = upload_as_page(port, app.token(), sideways_jpeg(), "image/jpeg");
    const std::string green = upload_as_page(port, app.token(), solid_png(Qt::green), "image/png");
    const std::string blue = upload_as_page(port, app.token(), solid_png(Qt::blue), "image/png");
    ASSERT_FALSE(sideways.empty() || green.empty() || blue.empty());
    poll();

    const std::filesystem::path folder = path_from_qstring(app.ui().folder->text());
    const std::vector<std::filesystem::path> newest_first{folder / blue, folder / green,
                                                          folder / sideways};
    EXPECT_EQ(app.ui().recent->paths(), newest_first);
    const auto thumbs = app.ui().recent->thumbnails();
    ASSERT_EQ(thumbs.size(), 3u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(thumbs.begin(), thumbs.end(),
                               [](const ThumbnailLabel* t) { return !t->pixmap().isNull(); });
        },
        10000));
    QApplication::processEvents();
    // In the room the row kept from the start: the window doesn't grow.
    EXPECT_TRUE(app.ui().recent->isVisible());
    EXPECT_EQ(app.root()->height(), plain_height);
    EXPECT_TRUE(in_view(app, app.ui().recent));
    // Left to right as they stand: blue, green, then the sideways photo turned upright, red
    // above blue.
    for (std::size_t i = 0; i < thumbs.size(); ++i) {
        EXPECT_EQ(thumbs[i]->path(), newest_first[i]);
        EXPECT_LT(thumbs[i]->x(), i + 1 < thumbs.size() ? thumbs[i + 1]->x() : INT_MAX);
    }
    const QImage upright = thumbs[2]->pixmap().toImage();
    EXPECT_TRUE(near(upright.pixel(upright.width() / 2, upright.height() / 8), Qt::red));
    EXPECT_TRUE(near(upright.pixel(upright.width() / 2, upright.height() * 7 / 8), Qt::blue));
    EXPECT_TRUE(near(thumbs[0]->pixmap().toImage().pixel(10, 10), Qt::blue));

    // A click puts exactly that photo on the clipboard, upright and without alpha, and
    // sends no keystroke: the stand-in paste ran for the three uploads only.
    QTest::mouseClick(thumbs[2], Qt::LeftButton);
    QImage copied = clipboard_png_of_size(QSize(32, 64));
    ASSERT_FALSE(copied.isNull());
    EXPECT_TRUE(near(copied.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(copied.pixel(16, 56), Qt::blue));
    EXPECT_FALSE(copied.hasAlphaChannel());
    EXPECT_EQ(rec_.pasted.size(), 3u);

    QTest::mouseClick(thumbs[1], Qt::LeftButton);
    copied = clipboard_png_of_size(QSize(40, 30));
    ASSERT_FALSE(copied.isNull());
    EXPECT_TRUE(near(copied.pixel(20, 15), Qt::green));

    // A double-click opens the photo itself.
    QTest::mouseDClick(thumbs[0], Qt::LeftButton);
    ASSERT_FALSE(rec_.opened.empty());
    EXPECT_EQ(rec_.opened.back(), newest_first[0]);
}

// The status line above the row takes as many lines as each name needs; the window keeps its
// height, and the line and the photos stay in view below the rows.
TEST_F(ArrivalsTest, TheStatusLineAndThePhotosStayInView) {
    DesktopApp& app = start();
    QApplication::processEvents();
    const int height = app.root()->height();
    for (const std::string& name :
         {std::string("a.jpg"), "IMG_" + std::string(150, 'W') + ".jpg", std::string("b.jpg")}) {
        app.received(home_ / name);
        poll();
        QApplication::processEvents();
        EXPECT_EQ(app.root()->height(), height) << name.size();
        EXPECT_TRUE(in_view(app, app.ui().status)) << name.size();
        EXPECT_TRUE(in_view(app, app.ui().recent)) << name.size();
    }
}

TEST_F(ArrivalsTest, RowKeepsTheLatestFive) {
    DesktopApp& app = start();
    std::vector<std::string> names;
    for (int i = 0; i < RECENT_COUNT + 2; ++i) {
        const std::string name =
            upload_as_page(app.server_port(), app.token(),
                           solid_png(QColor::fromHsv(i * 40, 200, 200)), "image/png");
        ASSERT_FALSE(name.empty());
        names.insert(names.begin(), name);
    }
    poll();
    const auto paths = app.ui().recent->paths();
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(RECENT_COUNT));
    for (int i = 0; i < RECENT_COUNT; ++i) EXPECT_EQ(paths[i].filename().string(), names[i]);
}

// A single click copies once the double-click interval has passed without a second click;
// a double-click only opens.
TEST_F(ArrivalsTest, AClickWaitsForTheDoubleClickIntervalAndADoubleClickOnlyOpens) {
    std::mutex copies_mutex;
    std::vector<std::filesystem::path> copies;
    AppOptions o = options();
    o.copy = [&](const std::filesystem::path& path, std::uintptr_t) {
        std::lock_guard lock(copies_mutex);
        copies.push_back(path);
        return true;
    };
    const auto copied = [&] {
        std::lock_guard lock(copies_mutex);
        return copies.size();
    };
    DesktopApp& app = start(std::move(o));
    ASSERT_FALSE(
        upload_as_page(app.server_port(), app.token(), solid_png(Qt::red), "image/png").empty());
    poll();
    ThumbnailLabel* thumb = app.ui().recent->thumbnails().front();
    // An interval long enough that no loaded machine gets past it before the check below.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(2000);

    QTest::mouseClick(thumb, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(copied(), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return copied() == 1; }, 10000));

    QTest::mouseDClick(thumb, Qt::LeftButton);
    ASSERT_EQ(rec_.opened.size(), 1u);
    EXPECT_EQ(rec_.opened.front(), thumb->path());
    QTest::qWait(2500);
    EXPECT_EQ(copied(), 1u);
    QApplication::setDoubleClickInterval(interval);
}

// The pasted flag of an upload's reply.
bool reply_pasted(std::uint16_t port, const std::string& token) {
    const std::string reply = upload_photo(port, token);
    const auto body =
        QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(reply.find("\r\n\r\n") + 4)))
            .object();
    EXPECT_TRUE(body.value("saved").toBool()) << reply;
    return body.value("pasted").toBool();
}

// The X window that has the keyboard focus, as xdotool sees it.
QString x_focus() {
    return QString::fromUtf8(output_of("xdotool", {"getwindowfocus"}).trimmed());
}

// With the application's own window in front the keystroke would land in the application:
// the phone is told "not pasted", nothing is typed and the clipboard is not touched. Another
// program's window in front gets the photo.
TEST_F(ArrivalsTest, APasteWithTheApplicationInFrontIsRefused) {
    AppOptions o = options();
    o.paste = nullptr;  // the real paste through xclip and xdotool
    DesktopApp& app = start(std::move(o));
    app.root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return x_focus() == QString::number(app.root()->winId()); }, 10000));
    app.ui().folder->setFocus();
    const QString folder = app.ui().folder->text();
    QApplication::clipboard()->setText("kept");

    EXPECT_FALSE(reply_pasted(app.server_port(), app.token()));
    poll();
    QTest::qWait(300);
    EXPECT_EQ(app.ui().folder->text(), folder);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(app.ui().status->text().startsWith(qs(tr("vi", "saved_plain")).section(' ', 0, 1)));

    KeyWatcher other;
    ASSERT_TRUE(other.start());
    EXPECT_TRUE(reply_pasted(app.server_port(), app.token()));
    EXPECT_TRUE(other.saw_ctrl_v()) << other.events();
}

// A window that takes drops and keeps what it was given.
class DropTarget : public QWidget {
public:
    DropTarget() {
        setAcceptDrops(true);
        setWindowTitle("zantrel-drop-target");
        resize(200, 200);
    }
    QList<QUrl> urls;
    QByteArray jpeg;
    bool dropped = false;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        urls = event->mimeData()->urls();
        jpeg = event->mimeData()->data("image/jpeg");
        dropped = true;
        event->acceptProposedAction();
    }
};

// The drop offers the photo's own bytes, which the target turns upright by their EXIF
// orientation: nothing is decoded on the UI thread.
TEST_F(ArrivalsTest, DraggingAThumbnailDropsTheFileAndItsBytes) {
    DesktopApp& app = start();
    const std::string name =
        upload_as_page(app.server_port(), app.token(), sideways_jpeg(), "image/jpeg");
    ASSERT_FALSE(name.empty());
    poll();
    ThumbnailLabel* thumb = app.ui().recent->thumbnails().front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thumb->pixmap().isNull(); }, 10000));

    QApplication::clipboard()->setText("before the drag");
    DropTarget target;
    target.move(app.root()->frameGeometry().right() + 20, 40);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.root()));
    // The photos are pinned below the rows: in view on any screen.
    ASSERT_TRUE(in_view(app, thumb));
    QApplication::processEvents();

    // The real pointer, through the X server: press on the picture, move past the drag
    // distance, go over the target and let go.
    const QPoint from = thumb->mapToGlobal(thumb->rect().center());
    const QPoint to = target.mapToGlobal(target.rect().center());
    const auto at = [](QPoint p) {
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y()), "sleep",
                           "0.2"};
    };
    QStringList words = at(from);
    words << "mousedown"
          << "1"
          << "sleep"
          << "0.2";
    words << at(from + QPoint(15, 0)) << at(from + QPoint(30, 0)) << at(to - QPoint(10, 0))
          << at(to);
    words << "mouseup"
          << "1";
    QProcess pointer;
    pointer.start("xdotool", words);
    ASSERT_TRUE(pointer.waitForStarted(5000));
    const bool dropped = QTest::qWaitFor([&] { return target.dropped; }, 15000);
    pointer.waitForFinished(10000);
    ASSERT_TRUE(dropped);
    const std::filesystem::path stored = path_from_qstring(app.ui().folder->text()) / name;
    ASSERT_EQ(target.urls.size(), 1);
    EXPECT_EQ(path_from_qstring(target.urls.front().toLocalFile()), stored);
    QFile file(path_to_qstring(stored));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.jpeg, file.readAll());
    QBuffer buffer(&target.jpeg);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(32, 64));
    EXPECT_TRUE(near(image.pixel(16, 8), Qt::red));
    EXPECT_TRUE(near(image.pixel(16, 56), Qt::blue));
    // A drag is not a click: the clipboard was not touched by it.
    EXPECT_EQ(QApplication::clipboard()->text(), "before the drag");
}

}  // namespace
}  // namespace zantrel::testing
