// The settings file, a photo's temporary file and the stored photo are readable by their
// owner alone, whatever the process's umask.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/atomic_file.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/settings.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;

std::optional<unsigned> mode_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode & 07777;
}

class FileModes : public ::testing::Test {
protected:
    void SetUp() override {
        test_images::ensure_qt_app();
        dir_ = fs::temp_directory_path() / ("zantrel-modes-" + random_hex(6));
        fs::create_directories(dir_);
        // The widest umask: whatever the program makes is as open as the program asks.
        old_umask_ = ::umask(0);
    }
    void TearDown() override {
        ::umask(old_umask_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    mode_t old_umask_ = 022;
};

TEST_F(FileModes, SettingsFileIsOwnerOnly) {
    const char* old_home = std::getenv("HOME");
    const std::string saved = old_home ? old_home : "";
    ::setenv("HOME", dir_.c_str(), 1);
    reload_locations();
    write_settings(Settings{new_token(), (dir_ / "Pictures" / "Zantrel").string(), true, "vi"});
    EXPECT_EQ(mode_of(SETTINGS()), 0600u);
    old_home ? ::setenv("HOME", saved.c_str(), 1) : ::unsetenv("HOME");
    reload_locations();
}

// The temporary file is caught while it is written: inotify names it the moment it is
// created, and a large photo keeps it there for the write and the fsync.
TEST_F(FileModes, PhotoAndItsTemporaryFileAreOwnerOnly) {
    const fs::path folder = dir_ / "photos";
    fs::create_directories(folder);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);

    const std::string photo = test_images::padded(test_images::encode("png", 64, 48), 24 << 20);
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::optional<fs::path> stored;
    std::thread writer([&] {
        for (int i = 0; i < 20 && !stop; ++i) stored = save_photo(photo, "image/png", folder);
        finished = true;
    });

    std::optional<unsigned> temp_mode;
    alignas(inotify_event) char buffer[4096];
    while (!temp_mode) {
        const bool was_finished = finished;
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) {
            if (was_finished) break;
            std::this_thread::yield();
            continue;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len ? event->name : "";
            if (name.starts_with(".receiving-") && !temp_mode) temp_mode = mode_of(folder / name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    stop = true;
    writer.join();
    ::close(watch);

    ASSERT_TRUE(temp_mode.has_value()) << "no temporary file was seen while it existed";
    EXPECT_EQ(*temp_mode, 0600u);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(mode_of(*stored), 0600u);
}

}  // namespace
}  // namespace zantrel
