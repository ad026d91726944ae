#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;

// The message of the OsError that `action` throws.
template <class Action>
std::string os_failure(Action action) {
    try {
        action();
    } catch (const OsError& e) {
        return e.what();
    }
    return "no failure";
}

// The problem that the SaveError thrown by `action` names.
template <class Action>
std::optional<SaveProblem> save_problem_of(Action action) {
    try {
        action();
    } catch (const SaveError& e) {
        return e.problem();
    }
    return std::nullopt;
}

// Failures of the disk itself, on a small tmpfs of our own. Mounting needs root and a system
// that allows it; the tests skip otherwise.
class PhotoStoreMountTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
        std::error_code ec;
        if (!mount_point_.empty()) fs::remove(mount_point_, ec);
    }

    // False when this system won't let us mount.
    bool mount_tmpfs(unsigned long flags, const char* options) {
        if (::geteuid() != 0) return false;
        mount_point_ = fs::temp_directory_path() / ("zantrel-mount-" + random_hex(6));
        fs::create_directories(mount_point_);
        mounted_ = ::mount("tmpfs", mount_point_.c_str(), "tmpfs", flags, options) == 0;
        return mounted_;
    }

    fs::path mount_point_;
    bool mounted_ = false;
};

TEST_F(PhotoStoreMountTest, FullDiskFailsAndLeavesNoTemporaryFile) {
    if (!mount_tmpfs(0, "size=64k,mode=0700")) GTEST_SKIP() << "can't mount a tmpfs here";
    const std::string photo = test_images::padded(test_images::encode("jpeg", 32, 32), 200'000);
    const fs::path folder = mount_point_ / "photos";
    EXPECT_EQ(os_failure([&] { save_photo(photo, "image/jpeg", folder); }), std::strerror(ENOSPC));
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder)) << "a .receiving- file or a partial photo was left";
    EXPECT_EQ(save_problem_of([&] { save_photo(photo, "image/jpeg", folder); }),
              SaveProblem::disk_full);
}

// Root ignores permission bits, but not a read-only file system.
TEST_F(PhotoStoreMountTest, ReadOnlyFolderFailsAndLeavesNothing) {
    if (!mount_tmpfs(MS_RDONLY, "size=64k")) GTEST_SKIP() << "can't mount a tmpfs here";
    const std::string photo = test_images::encode("png", 8, 8);
    EXPECT_EQ(os_failure([&] { save_photo(photo, "image/png", mount_point_); }),
              std::strerror(EROFS));
    EXPECT_TRUE(fs::is_empty(mount_point_));
    EXPECT_EQ(save_problem_of([&] { save_photo(photo, "image/png", mount_point_); }),
              SaveProblem::no_permission);
    // A folder to be made on it can't be.
    EXPECT_EQ(save_problem_of([&] { save_photo(photo, "image/png", mount_point_ / "a" / "b"); }),
              SaveProblem::cannot_create);
}

// A file where the folder (or one of its parents) should be: not a folder, on any disk.
TEST(PhotoStoreFolder, AFileInTheFoldersPlaceIsNotAFolder) {
    const fs::path file = fs::temp_directory_path() / ("zantrel-file-" + random_hex(6));
    { std::ofstream(file) << "x"; }
    const std::string photo = test_images::encode("png", 8, 8);
    for (const fs::path& folder : {file, file / "photos"})
        EXPECT_EQ(save_problem_of([&] { save_photo(photo, "image/png", folder); }),
                  SaveProblem::not_folder)
            << folder;
    fs::remove(file);
}

}  // namespace
}  // namespace zantrel
