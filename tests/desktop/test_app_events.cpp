// Photos arriving on handler threads: the paste lock, the queue and the 100 ms poll.
#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "app_fixture.hpp"
#include "base/failures.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/recent_row.hpp"
#include "desktop/status_line.hpp"
#include "imaging/clipboard_image.hpp"
#include "lang/lang.hpp"

namespace zantrel::testing {
namespace {

QString saved_text(const char* key, const std::string& name) {
    return qs(fill(tr("vi", key), "{name}", name));
}

TEST_F(AppTest, PastesOfPhotosArrivingTogetherRunOneAfterTheOther) {
    std::atomic<int> inside{0};
    std::atomic<int> overlapping{0};
    std::atomic<int> pastes{0};
    AppOptions o = options();
    o.paste = [&](const std::filesystem::path&, std::uintptr_t) {
        if (++inside > 1) ++overlapping;
        ++pastes;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
        return PasteResult::ok();
    };
    DesktopApp& app = start(std::move(o));

    constexpr int THREADS = 4;
    constexpr int EACH = 10;
    std::vector<std::thread> handlers;
    for (int t = 0; t < THREADS; ++t) {
        handlers.emplace_back([&app, t] {
            for (int k = 0; k < EACH; ++k)
                app.received(std::filesystem::path("/photos") /
                             ("T" + std::to_string(t) + "_" + std::to_string(k) + ".jpg"));
        });
    }
    for (auto& h : handlers) h.join();
    EXPECT_EQ(overlapping.load(), 0);
    EXPECT_EQ(pastes.load(), THREADS * EACH);

    // Every event arrives once, each thread's in the order it queued them.
    std::vector<int> next(THREADS, 0);
    int count = 0;
    while (auto event = app.events().take()) {
        ++count;
        EXPECT_TRUE(event->pasted());
        const int t = event->name[1] - '0';
        EXPECT_EQ(event->name, "T" + std::to_string(t) + "_" + std::to_string(next[t]++) + ".jpg");
    }
    EXPECT_EQ(count, THREADS * EACH);
}

TEST_F(AppTest, OnePollShowsQueuedEventsInOrderLeavingTheLast) {
    DesktopApp& app = start();
    std::thread([&] { app.received("/photos/IMG_a.jpg"); }).join();
    app.set_auto_paste(false);
    std::thread([&] { app.received("/photos/IMG_b.jpg"); }).join();
    app.read_events();
    EXPECT_EQ(app.ui().status->text(), saved_text("saved_plain", "IMG_b.jpg"));
    EXPECT_FALSE(app.events().take().has_value());

    // The poll runs by itself on the UI thread.
    app.set_auto_paste(true);
    std::thread([&] { app.received("/photos/IMG_c.jpg"); }).join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app.ui().status->text() == saved_text("saved_paste", "IMG_c.jpg"); }, 2000));
}

TEST_F(AppTest, FailedPasteCountsAsNotPastedAndSaysWhy) {
    // The system's failures, a photo that can't be opened, and whatever else a paste may
    // throw (memory, a thread that can't start): the photo is still reported, and the status
    // line says which it was.
    struct Case {
        std::function<PasteResult()> paste;
        const char* key;
    };
    const std::vector<Case> cases = {
        {[]() -> PasteResult { throw OsError("No such file or directory"); },
         "not_pasted_unreadable"},
        {[]() -> PasteResult { throw InvalidPhotoError("bad photo"); }, "not_pasted_unreadable"},
        {[]() -> PasteResult { throw std::bad_alloc(); }, "not_pasted_failed"},
        {[]() -> PasteResult {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         "not_pasted_failed"},
    };
    for (const Case& c : cases) {
        AppOptions o = options();
        o.paste = [&c](const std::filesystem::path&, std::uintptr_t) { return c.paste(); };
        DesktopApp& app = start(std::move(o));
        EXPECT_FALSE(app.received("/photos/IMG_x.heic"));
        app.read_events();
        EXPECT_EQ(app.ui().status->text(), saved_text(c.key, "IMG_x.heic"));
        app_.reset();
    }
}

// Each reason a paste gives has its own status text in each language, naming the tool and
// the package to install where there is one; auto-paste off keeps the plain text.
TEST_F(AppTest, TheStatusLineTellsWhyAPhotoWasNotPasted) {
    struct Case {
        PasteResult paste;
        const char* en;
    };
    const std::vector<Case> cases = {
        {PasteResult::ok(), "Saved a.jpg · paste command sent."},
        {PasteResult::because(PasteReason::auto_paste_off),
         "Saved a.jpg · not pasted, open the folder to use it."},
        {PasteResult::because(PasteReason::own_window),
         "Saved a.jpg · not pasted: Zantrel was the window in front. Click the window to paste "
         "into before the next photo."},
        {PasteResult::because(PasteReason::tool_missing, "xdotool", "xdotool"),
         "Saved a.jpg · not pasted: xdotool isn't installed. Install the package xdotool, then "
         "send the photo again."},
        {PasteResult::because(PasteReason::tool_failed, "wl-copy", "wl-clipboard"),
         "Saved a.jpg · not pasted: wl-copy failed. Check the package wl-clipboard in this "
         "session, or open the folder to use the photo."},
        {PasteResult::because(PasteReason::tool_failed, "Windows clipboard"),
         "Saved a.jpg · not pasted: Windows clipboard failed, open the folder to use it."},
        {PasteResult::because(PasteReason::keystroke_refused, "remote desktop portal"),
         "Saved a.jpg and copied · not pasted: the desktop didn't let Zantrel press Ctrl+V. "
         "Allow it when asked, or paste it yourself."},
        {PasteResult::because(PasteReason::photo_unreadable),
         "Saved a.jpg · not pasted: the photo couldn't be read for the clipboard, open the "
         "folder to use it."},
    };
    std::set<QString> vietnamese;
    for (const Case& c : cases) {
        const PhotoEvent event{"a.jpg", c.paste, "/photos/a.jpg"};
        EXPECT_EQ(photo_status([](const char* key) { return qs(tr("en", key)); }, event), qs(c.en));
        const QString vi = photo_status([](const char* key) { return qs(tr("vi", key)); }, event);
        EXPECT_TRUE(vi.contains("a.jpg") && !vi.contains('{')) << vi.toStdString();
        EXPECT_TRUE(vi.contains(qs(c.paste.package))) << vi.toStdString();
        vietnamese.insert(vi);
    }
    EXPECT_EQ(vietnamese.size(), cases.size()) << "two reasons read alike";
}

// An upload through the real server: the paste runs on the handler thread while the UI
// thread goes on with its events, and the result reaches the status line through the poll.
TEST_F(AppTest, UploadIsPastedOffTheUiThreadAndReportedByThePoll) {
    const std::thread::id ui_thread = std::this_thread::get_id();
    std::atomic<bool> ui_ran{false};
    std::atomic<bool> pasted_off_ui{false};
    AppOptions o = options();
    o.paste = [&](const std::filesystem::path&, std::uintptr_t) {
        pasted_off_ui = std::this_thread::get_id() != ui_thread;
        // Held until the UI thread has handled an event posted after the paste began.
        QMetaObject::invokeMethod(
            qApp, [&] { ui_ran = true; }, Qt::QueuedConnection);
        for (int i = 0; i < 1000 && !ui_ran; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ui_ran ? PasteResult::ok() : PasteResult::because(PasteReason::tool_failed);
    };
    DesktopApp& app = start(std::move(o));

    std::string reply;
    std::atomic<bool> answered{false};
    std::thread phone([&, port = app.server_port(), token = app.token()] {
        reply = upload_photo(port, token);
        answered = true;
    });
    // The UI thread keeps running its loop while the upload is handled.
    const bool done = QTest::qWaitFor([&] { return answered.load(); }, 20000);
    phone.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(pasted_off_ui.load());
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 200")) << reply;
    EXPECT_NE(reply.find("\"pasted\": true"), std::string::npos) << reply;
    const std::size_t at = reply.find("IMG_");
    ASSERT_NE(at, std::string::npos) << reply;
    const std::string name = reply.substr(at, reply.find('"', at) - at);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app.ui().status->text() == saved_text("saved_paste", name); }, 5000))
        << app.ui().status->text().toStdString();
}

// A paste under the lock may wait for Qt's global pool: QImage splits a large grey-to-RGB
// conversion onto it. Copies from the recent photos that wait for the same lock must never
// fill that pool, or neither moves again and every later upload waits for ever.
TEST_F(AppTest, CopiesWaitingForThePasteNeverStallItsConversion) {
    const std::filesystem::path grey = home_ / "grey.jpg";
    QImage photo(3000, 2000, QImage::Format_Grayscale8);
    photo.fill(128);
    ASSERT_TRUE(photo.save(path_to_qstring(grey), "JPEG"));
    std::atomic<bool> pasting{false}, clicked{false};
    AppOptions o = options();
    o.paste = [&](const std::filesystem::path&, std::uintptr_t) {
        pasting = true;
        for (int i = 0; i < 2000 && !clicked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The real decode and conversion of a grey photo, as a paste makes them.
        return read_stored_photo(grey).image.isNull()
                   ? PasteResult::because(PasteReason::photo_unreadable)
                   : PasteResult::ok();
    };
    o.copy = [](const std::filesystem::path&, std::uintptr_t) { return true; };
    DesktopApp& app = start(std::move(o));

    std::string reply;
    std::atomic<bool> answered{false};
    std::thread phone([&, port = app.server_port(), token = app.token()] {
        reply = upload_photo(port, token);
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasting.load(); }, 20000));
    // More clicks than the global pool has threads, while the paste holds the lock.
    for (int i = 0; i < 2 * QThreadPool::globalInstance()->maxThreadCount() + 2; ++i)
        app.ui().recent->copy_again(grey);
    clicked = true;
    const bool done = QTest::qWaitFor([&] { return answered.load(); }, 60000);
    if (!done) {
        // Deadlocked: nothing will end the handler thread; the test program is lost anyway.
        phone.detach();
        FAIL() << "the upload got no reply: the paste and the copies wait for each other";
    }
    phone.join();
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 200")) << reply;
    EXPECT_NE(reply.find("\"pasted\": true"), std::string::npos) << reply;
}

}  // namespace
}  // namespace zantrel::testing
