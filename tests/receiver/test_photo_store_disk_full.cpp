#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "receiver/atomic_file.hpp"
#include "receiver/failures.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;

// A disk that fills up while the photo is written: a 64 KiB tmpfs and a 200 KB photo. Needs
// root and a system that lets it mount; skipped otherwise.
TEST(PhotoStoreDiskFullTest, FullDiskFailsAndLeavesNoTemporaryFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path mount_point = fs::temp_directory_path() / ("zantrel-full-" + random_hex(6));
    fs::create_directories(mount_point);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
        fs::remove(mount_point);
        GTEST_SKIP() << "this system refuses to mount a tmpfs here";
    }
    const std::string photo =
        test_images::padded(test_images::encode("jpeg", 32, 32), 200'000);
    EXPECT_THROW(save_photo(photo, "image/jpeg", mount_point / "photos"), OsError);
    const bool folder_made = fs::is_directory(mount_point / "photos");
    const bool empty = folder_made && fs::is_empty(mount_point / "photos");
    ::umount2(mount_point.c_str(), MNT_DETACH);
    fs::remove(mount_point);
    EXPECT_TRUE(folder_made);
    EXPECT_TRUE(empty) << "a .receiving- file or a partial photo was left behind";
}

}  // namespace
}  // namespace zantrel
