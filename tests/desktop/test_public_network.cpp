// The line under the firewall hint that says Windows treats the network as public, decided
// from the answer of a stand-in for the Network List Manager.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <future>
#include <stdexcept>

#include "app_fixture.hpp"
#include "desktop/qt_text.hpp"
#include "desktop/window.hpp"
#include "lang/lang.hpp"

namespace zantrel::testing {
namespace {

using PublicNetworkTest = AppTest;

// The answer reaches the window some time after start() returns, so the test keeps the event loop
// turning until the line shows. isVisibleTo(app.root()) asks about the line relative to the root
// window, so the result doesn't depend on the window itself being on screen.
TEST_F(PublicNetworkTest, APublicNetworkGetsTheLineInTheWindowsLanguage) {
    AppOptions o = options();
    o.network_category = [](const std::string&) { return NetworkCategory::public_network; };
    DesktopApp& app = start(std::move(o));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.pairing().public_network()->isVisibleTo(app.root()); }, 10000));
    // As the catalogue has it, "Wi-Fi" held together.
    const auto shown = [&] {
        // Turns the non-breaking hyphen U+2011 back into "-" and drops the word joiner U+2060,
        // leaving the plain text that tr() gives.
        return app.pairing()
            .public_network()
            ->text()
            .replace(QChar(0x2011), '-')
            .remove(QChar(0x2060));
    };
    EXPECT_EQ(shown(), qs(tr("vi", "public_network")));
    app.ui().language_box->setCurrentIndex(1);
    app.update_language();
    EXPECT_EQ(shown(), qs(tr("en", "public_network")));
}

TEST_F(PublicNetworkTest, AnyOtherAnswerOrAFailureShowsNothing) {
    // The throwing answer spells out its return type: a body that only throws would deduce void,
    // which this std::function can't hold.
    const std::function<NetworkCategory()> answers[] = {
        [] { return NetworkCategory::private_network; },
        [] { return NetworkCategory::domain_network; },
        [] { return NetworkCategory::unknown; },
        []() -> NetworkCategory { throw std::runtime_error("no network list"); },
    };
    for (const auto& answer : answers) {
        std::atomic<int> asked{0};
        AppOptions o = options();
        o.network_category = [&asked, answer](const std::string&) {
            ++asked;
            return answer();
        };
        DesktopApp& app = start(std::move(o));
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, 10000));
        // The count goes up before the answer is returned. Without this pause the check could pass
        // merely because the answer hadn't arrived yet.
        QTest::qWait(100);
        EXPECT_FALSE(app.pairing().public_network()->isVisibleTo(app.root()));
        // `asked` belongs to this round and the callback holds it by reference, so the app has to
        // go first.
        app_.reset();
    }
}

TEST_F(PublicNetworkTest, ASlowAnswerNeverHoldsTheStartAndALateOneForAnOldAddressIsDropped) {
    std::promise<void> release;
    // std::function needs a copyable callable, and a plain std::future can't be copied; a
    // shared_future can.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> asked{0};
    AppOptions o = options();
    o.network_category = [&, released](const std::string& address) {
        ++asked;
        if (address != "192.0.2.7") released.wait();
        return address == "192.0.2.7" ? NetworkCategory::private_network
                                      : NetworkCategory::public_network;
    };
    // The start ends while the first answer is still awaited.
    DesktopApp& app = start(std::move(o));
    EXPECT_EQ(app.ui().status->text(), qs(tr("vi", "waiting")));
    EXPECT_FALSE(app.pairing().public_network()->isVisibleTo(app.root()));

    app.pairing().address()->setText("192.0.2.7");
    // The second question is asked while the first is still blocked, so a public answer for the
    // old address comes in last once released.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, 10000));
    release.set_value();
    QTest::qWait(300);
    EXPECT_FALSE(app.pairing().public_network()->isVisibleTo(app.root()));
}

}  // namespace
}  // namespace zantrel::testing
