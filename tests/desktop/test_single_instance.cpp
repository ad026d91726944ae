// One copy per user: the name a running copy holds in the user's runtime folder, the
// hand-over of a later start, and what a crashed copy leaves behind.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace zantrel::testing {
namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a private folder of the test's own.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    test::TempDir runtime_;
    std::optional<std::string> saved_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverAndTheRunningCopyShowsItself) {
    const std::string name = instance_name();
    EXPECT_EQ(fs::path(name).parent_path(), runtime_.path());
    EXPECT_TRUE(fs::path(name).filename().string().starts_with("Zantrel-")) << name;
    auto running = SingleInstance::claim();
    ASSERT_NE(running, nullptr);
    int shown = 0;
    running->listen([&] { ++shown; }, [] { FAIL() << "nothing asked to quit"; });

    for (int start = 1; start <= 2; ++start) {
        EXPECT_EQ(SingleInstance::claim(), nullptr) << "start " << start;
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown == start; }, 10000)) << shown;
    }
    // Once the running copy has ended, the next start runs as the new one.
    running.reset();
    EXPECT_FALSE(fs::exists(instance_name()));
    EXPECT_NE(SingleInstance::claim(), nullptr);
}

TEST_F(SingleInstanceTest, TheSocketOfACrashedCopyIsTakenOver) {
    // A socket file that nobody listens on any more, as a copy that crashed leaves it.
    const std::string path = instance_name();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::is_socket(path));

    auto running = SingleInstance::claim();
    ASSERT_NE(running, nullptr);
    bool shown = false;
    running->listen([&] { shown = true; }, {});
    EXPECT_EQ(SingleInstance::claim(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
}

TEST_F(SingleInstanceTest, AStrangersWordsAreIgnored) {
    auto running = SingleInstance::claim();
    ASSERT_NE(running, nullptr);
    bool shown = false;
    running->listen([&] { shown = true; }, {});
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, instance_name().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, "quit\n", 5, 0), 5);
    ::close(fd);
    QTest::qWait(300);
    EXPECT_FALSE(shown);
    // Still listening.
    EXPECT_EQ(SingleInstance::claim(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersCanEnterIsNotUsed) {
    fs::permissions(runtime_.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    const std::string name = instance_name();
    EXPECT_EQ(name.rfind("/tmp/Zantrel-" + std::to_string(::geteuid()) + "/", 0), 0u) << name;
}

}  // namespace
}  // namespace zantrel::testing
