// Photos arriving on handler threads: the paste lock, the queue and the 100 ms poll.
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "app_fixture.hpp"
#include "desktop/qt_text.hpp"
#include "lang/lang.hpp"
#include "receiver/failures.hpp"

namespace zantrel::testing {
namespace {

QString saved_text(const char* key, const std::string& name) {
    return qs(fill(tr("vi", key), "{name}", name));
}

TEST_F(AppTest, PastesOfPhotosArrivingTogetherRunOneAfterTheOther) {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    AppOptions o = options();
    o.paste = [&](const std::filesystem::path&, std::uintptr_t) {
        const int now = ++inside;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
        return true;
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
    EXPECT_EQ(most.load(), 1);

    // Every event arrives once, each thread's in the order it queued them.
    std::vector<int> next(THREADS, 0);
    int count = 0;
    while (auto event = app.events.take()) {
        ++count;
        EXPECT_TRUE(event->pasted);
        const int t = event->name[1] - '0';
        EXPECT_EQ(event->name, "T" + std::to_string(t) + "_" + std::to_string(next[t]++) + ".jpg");
    }
    EXPECT_EQ(count, THREADS * EACH);
}

TEST_F(AppTest, OnePollShowsQueuedEventsInOrderLeavingTheLast) {
    DesktopApp& app = start();
    std::thread([&] { app.received("/photos/IMG_a.jpg"); }).join();
    app.auto_paste = false;
    std::thread([&] { app.received("/photos/IMG_b.jpg"); }).join();
    app.read_events();
    EXPECT_EQ(app.status->text(), saved_text("saved_plain", "IMG_b.jpg"));
    EXPECT_FALSE(app.events.take().has_value());

    // The poll runs by itself on the UI thread.
    app.auto_paste = true;
    std::thread([&] { app.received("/photos/IMG_c.jpg"); }).join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app.status->text() == saved_text("saved_paste", "IMG_c.jpg"); }, 2000));
}

TEST_F(AppTest, FailedPasteCountsAsNotPasted) {
    for (int kind = 0; kind < 2; ++kind) {
        AppOptions o = options();
        o.paste = [kind](const std::filesystem::path&, std::uintptr_t) -> bool {
            if (kind == 0) throw OsError("clipboard busy");
            throw InvalidPhotoError("bad photo");
        };
        DesktopApp& app = start(std::move(o));
        EXPECT_FALSE(app.received("/photos/IMG_x.heic"));
        app.read_events();
        EXPECT_EQ(app.status->text(), saved_text("saved_plain", "IMG_x.heic"));
        app_.reset();
    }
}

}  // namespace
}  // namespace zantrel::testing
