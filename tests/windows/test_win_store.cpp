// The atomic store on Windows: exclusive creation of the temporary file, MoveFileExW
// replacing the target, and no temporary file left behind when a step fails.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "desktop/folder_access.hpp"
#include "receiver/photo_store.hpp"
#include "support/temp_dir.hpp"
#include "support/test_photos.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

using test::TempDir;

int count_starting_with(const fs::path& dir, const std::string& prefix) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

// The folder check's probe: a folder that takes files says so and keeps nothing of the probe;
// a missing one, or a file, doesn't take any.
TEST(WindowsFolderAccess, TheProbeLeavesNothingBehind) {
    TempDir dir;
    EXPECT_TRUE(folder_writable(dir.path()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(folder_writable(dir.path() / "missing"));
    { std::ofstream(dir.path() / "a-file") << "x"; }
    EXPECT_FALSE(folder_writable(dir.path() / "a-file"));
    EXPECT_TRUE(folder_takes_folders(dir.path()));
    EXPECT_FALSE(folder_takes_folders(dir.path() / "missing"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "a probe was left";
}

// A file where the folder should be: the problem the window is told of, as on Linux.
TEST(WindowsStore, AFileInTheFoldersPlaceIsNotAFolder) {
    TempDir dir;
    { std::ofstream(dir.path() / "a-file") << "x"; }
    const QByteArray jpeg = sideways_jpeg();
    const std::string data(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
    for (const fs::path& folder : {dir.path() / "a-file", dir.path() / "a-file" / "photos"}) {
        try {
            save_photo(data, "image/jpeg", folder);
            ADD_FAILURE() << "stored";
        } catch (const SaveError& failure) {
            EXPECT_EQ(failure.problem(), SaveProblem::not_folder) << failure.what();
        }
    }
}

TEST(WindowsStore, APhotoIsStoredByteIdenticalUnderItsGeneratedName) {
    TempDir dir;
    const QByteArray jpeg = sideways_jpeg();
    const std::string data(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
    const fs::path stored = save_photo(data, "image/jpeg", dir.path());
    EXPECT_EQ(stored.parent_path(), dir.path());
    EXPECT_EQ(stored.filename().string().rfind("IMG_", 0), 0u);
    EXPECT_EQ(stored.extension(), ".jpg");
    EXPECT_EQ(read_file(stored), data);
    EXPECT_EQ(count_starting_with(dir.path(), ".receiving-"), 0);
}

TEST(WindowsStore, TheRenameReplacesAnExistingFile) {
    TempDir dir;
    write_file(dir / "settings.json", "old and longer content");
    write_file_atomic(dir / "settings.json", "new");
    EXPECT_EQ(read_file(dir / "settings.json"), "new");
    EXPECT_EQ(count_starting_with(dir.path(), ".tmp-"), 0);
}

TEST(WindowsStore, FailedStepsLeaveNoTemporaryFile) {
    TempDir dir;
    AtomicWriteOptions options;
    options.temp_prefix = ".receiving-";

    // The target is a folder: MoveFileExW refuses to replace it.
    fs::create_directory(dir / "taken");
    EXPECT_THROW(write_file_atomic(dir / "taken", "data", options), OsError);

    // The target is held open without sharing: the replacement is refused, the old content stays.
    write_file(dir / "held.jpg", "old");
    HANDLE held = CreateFileW((dir / "held.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW(write_file_atomic(dir / "held.jpg", "new", options), OsError);
    CloseHandle(held);
    EXPECT_EQ(read_file(dir / "held.jpg"), "old");

    // The folder is missing: the temporary file can't even be created.
    EXPECT_THROW(write_file_atomic(dir / "missing" / "x.jpg", "data", options), OsError);

    EXPECT_EQ(count_starting_with(dir.path(), ".receiving-"), 0);
}

TEST(WindowsStore, TheTemporaryFileIsCreatedExclusively) {
    // CREATE_NEW, as the store uses it: a name that exists is never opened or truncated.
    TempDir dir;
    write_file(dir / ".receiving-0123456789abcdef", "someone else's");
    HANDLE h = CreateFileW((dir / ".receiving-0123456789abcdef").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(read_file(dir / ".receiving-0123456789abcdef"), "someone else's");
    // Many stores into one folder at once all get names of their own.
    for (int i = 0; i < 20; ++i) write_file_atomic(dir / std::to_string(i).insert(0, 1, 'f'), "x");
    EXPECT_EQ(count_starting_with(dir.path(), "f"), 20);
}

}  // namespace
}  // namespace zantrel::testing
