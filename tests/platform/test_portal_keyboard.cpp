// Ctrl+V through the desktop portal, against a stand-in portal on a private session bus.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <thread>

#include "desktop/platform/portal_keyboard_linux.hpp"
#include "fake_portal.hpp"
#include "test_paste_display.hpp"

namespace zantrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Generous: the machine may be busy; a working press takes milliseconds.
constexpr auto PRESS_LIMIT = 20s;

const std::vector<std::pair<int, uint>> CTRL_V{{29, 1}, {47, 1}, {47, 0}, {29, 0}};

class PortalKeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "platform_portal_keyboard_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
        env_.set("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        env_.set("XDG_CURRENT_DESKTOP", "GNOME");
    }
    std::unique_ptr<PortalKeyboard> keyboard() {
        return std::make_unique<PortalKeyboard>(
            std::make_shared<FilePortalTokenStore>(token_file()));
    }
    std::filesystem::path token_file() const { return dir_ / "settings" / "remote-desktop-token"; }

    TempDir dir_;
    EnvGuard env_;
    PrivateBus bus_;
};

TEST_F(PortalKeyboardTest, VersionTwoAsksForTheRestoreTokenStoresItAndUsesItNextRun) {
    FakeRemoteDesktop portal(2, 1 | 2);
    ASSERT_TRUE(portal.serve(bus_.address()));
    {
        auto first_run = keyboard();
        first_run->open();
        EXPECT_TRUE(first_run->press(PRESS_LIMIT).pasted());
        // The session is kept: a second photo asks nothing more.
        EXPECT_TRUE(first_run->press(PRESS_LIMIT).pasted());
    }
    FakeRemoteDesktop::Asked asked = portal.asked();
    EXPECT_EQ(asked.sessions, 1);
    ASSERT_EQ(asked.selections.size(), 1u);
    EXPECT_EQ(asked.selections[0].value("types").toUInt(), 1u) << "the keyboard only";
    EXPECT_EQ(asked.selections[0].value("persist_mode").toUInt(), 2u);
    EXPECT_FALSE(asked.selections[0].contains("restore_token"));
    std::vector<std::pair<int, uint>> twice = CTRL_V;
    twice.insert(twice.end(), CTRL_V.begin(), CTRL_V.end());
    EXPECT_EQ(asked.keys, twice);
    EXPECT_EQ(read_file(token_file()), "token-1");
    struct stat info {};
    ASSERT_EQ(::stat(token_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next run hands the token back and keeps the new one: each is good once.
    auto second_run = keyboard();
    second_run->open();
    EXPECT_TRUE(second_run->press(PRESS_LIMIT).pasted());
    asked = portal.asked();
    ASSERT_EQ(asked.selections.size(), 2u);
    EXPECT_EQ(asked.selections[1].value("restore_token").toString(), "token-1");
    EXPECT_EQ(read_file(token_file()), "token-2");
}

TEST_F(PortalKeyboardTest, VersionOneAsksWithoutPersistence) {
    FakeRemoteDesktop portal(1, 1 | 2);
    ASSERT_TRUE(portal.serve(bus_.address()));
    auto keys = keyboard();
    EXPECT_TRUE(keys->press(PRESS_LIMIT).pasted());
    const FakeRemoteDesktop::Asked asked = portal.asked();
    ASSERT_EQ(asked.selections.size(), 1u);
    EXPECT_FALSE(asked.selections[0].contains("persist_mode"));
    EXPECT_EQ(asked.keys, CTRL_V);
    EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(PortalKeyboardTest, ARefusalIsReportedUntilTheUserIsAskedAgain) {
    FakeRemoteDesktop portal(2, 1);
    ASSERT_TRUE(portal.serve(bus_.address()));
    portal.answer_start(1);
    auto keys = keyboard();
    keys->open();
    const PasteResult refused = keys->press(PRESS_LIMIT);
    EXPECT_EQ(refused.reason, PasteReason::keystroke_refused);
    EXPECT_EQ(refused.tool, "remote desktop portal");
    // Photos that follow don't bring the dialog back over the window they are meant for.
    EXPECT_EQ(keys->press(PRESS_LIMIT).reason, PasteReason::keystroke_refused);
    EXPECT_EQ(portal.asked().starts, 1);
    EXPECT_TRUE(portal.asked().keys.empty());

    portal.answer_start(0);
    keys->open();  // the box ticked again, or the next start
    EXPECT_TRUE(keys->press(PRESS_LIMIT).pasted());
    EXPECT_EQ(portal.asked().starts, 2);
    EXPECT_EQ(portal.asked().keys, CTRL_V);
}

TEST_F(PortalKeyboardTest, ALostSessionIsOpenedAgainByTheNextPaste) {
    FakeRemoteDesktop portal(2, 1);
    ASSERT_TRUE(portal.serve(bus_.address()));
    auto keys = keyboard();
    ASSERT_TRUE(keys->press(PRESS_LIMIT).pasted());

    // The portal says the session is over.
    portal.end_sessions(true);
    // The worker learns of it from a signal: a press sent before it arrives fails once.
    PasteResult after_close = keys->press(PRESS_LIMIT);
    if (!after_close.pasted()) after_close = keys->press(PRESS_LIMIT);
    EXPECT_TRUE(after_close.pasted());
    EXPECT_EQ(portal.asked().sessions, 2);

    // The portal forgot it without a word (the compositor restarted): that paste fails, the
    // next opens a new session.
    portal.end_sessions(false);
    EXPECT_EQ(keys->press(PRESS_LIMIT).reason, PasteReason::tool_failed);
    EXPECT_TRUE(keys->press(PRESS_LIMIT).pasted());
    EXPECT_EQ(portal.asked().sessions, 3);
    EXPECT_EQ(portal.asked().keys.size(), 12u);
}

TEST_F(PortalKeyboardTest, AStartNotAnsweredInTimeIsNotPastedAndPressesNothingLater) {
    FakeRemoteDesktop portal(2, 1);
    ASSERT_TRUE(portal.serve(bus_.address()));
    portal.answer_start(0, true);
    auto keys = keyboard();
    EXPECT_EQ(keys->press(300ms).reason, PasteReason::tool_failed);
    // The user answers the dialog after the paste gave up: that photo's keys are not sent.
    ASSERT_TRUE(wait_until([&] { return portal.asked().starts == 1; }));
    portal.release_start();
    portal.answer_start(0);
    EXPECT_TRUE(keys->press(PRESS_LIMIT).pasted());
    EXPECT_EQ(portal.asked().keys, CTRL_V);
    EXPECT_EQ(portal.asked().sessions, 1);
}

TEST_F(PortalKeyboardTest, QuittingAnswersAPressStillWaitingAndPressesNothing) {
    FakeRemoteDesktop portal(2, 1);
    ASSERT_TRUE(portal.serve(bus_.address()));
    portal.answer_start(0, true);
    auto keys = keyboard();
    std::thread quit([&] {
        wait_until([&] { return portal.asked().starts == 1; });
        keys->stop();
    });
    // Answered when the program quits, long before its own limit.
    EXPECT_EQ(keys->press(PRESS_LIMIT).reason, PasteReason::tool_failed);
    quit.join();
    EXPECT_EQ(keys->press(PRESS_LIMIT).reason, PasteReason::tool_missing);
    EXPECT_TRUE(portal.asked().keys.empty());
}

TEST_F(PortalKeyboardTest, NoPortalOrNoKeyboardIsAMissingToolNamingTheDesktopsPackage) {
    {
        auto keys = keyboard();
        const PasteResult none = keys->press(PRESS_LIMIT);
        EXPECT_EQ(none.reason, PasteReason::tool_missing);
        EXPECT_EQ(none.package, "xdg-desktop-portal-gnome");
    }
    FakeRemoteDesktop pointer_only(2, 2);
    ASSERT_TRUE(pointer_only.serve(bus_.address()));
    auto keys = keyboard();
    EXPECT_EQ(keys->press(PRESS_LIMIT).reason, PasteReason::tool_missing);
    EXPECT_EQ(pointer_only.asked().sessions, 0);
}

}  // namespace
}  // namespace zantrel
