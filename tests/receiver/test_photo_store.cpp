/*
 * Checks how uploaded bytes become a stored photo: the declared type and the size are looked at
 * first, then the data itself, and only an accepted photo touches the disk. Each fixture test
 * works in its own temporary folder and calls save_photo, either directly or through a helper that
 * turns a refusal into its message. Bad photos and file system errors are told apart by exception
 * type. The HEIF plugin is loaded once for the whole suite, and tests that need it skip when no
 * sample can be encoded. One further test covers the atomic file writing on its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/failures.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;
namespace img = test_images;

// The fixed texts a refusal can carry: the first for a wrong declared type, an empty upload or one
// over the size limit, the second for data that can't be read as a photo, the third for an
// unaccepted format or too many pixels.
const std::string BAD_UPLOAD = "Ảnh không hợp lệ hoặc vượt 25 MB";
const std::string BAD_DATA = "Dữ liệu ảnh không hợp lệ";
const std::string UNSUPPORTED = "Định dạng ảnh không được hỗ trợ";

// A file that can't be opened reads as an empty string, so a comparison with real content fails
// instead of throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has_receiving_file(const fs::path& dir) {
    // The directory iterator would throw on a missing folder, and a missing folder holds no
    // leftovers.
    if (!fs::exists(dir)) return false;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".receiving-")) return true;
    return false;
}

class PhotoStoreTest : public ::testing::Test {
protected:
    // Runs once before the first test, with the Qt application made ahead of the plugin. A failed
    // load is only noted here, so the tests of other formats still run.
    static void SetUpTestSuite() {
        img::ensure_qt_app();
        heif_loaded_ = init_receiver(img::plugin_root());
    }

    void SetUp() override {
        // The random part keeps test programs that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("zantrel-store-" + random_hex(6));
        fs::create_directories(dir_);
    }

    void TearDown() override {
        std::error_code ec;
        // A test may have taken the write permission away, and entries can't be deleted from such
        // a folder. The error code overloads keep a failed cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // The refusal message of save_photo, or "stored".
    std::string refusal(std::string_view data, std::string_view type = "image/jpeg") {
        // Only InvalidPhotoError counts as a refusal; other exceptions pass through and fail the
        // test. The photos folder doesn't exist beforehand, so a test can check afterwards that a
        // refused upload did not even create it.
        try {
            save_photo(data, type, dir_ / "photos");
        } catch (const InvalidPhotoError& e) {
            return e.what();
        }
        return "stored";
    }

    static inline bool heif_loaded_ = false;
    fs::path dir_;
};

TEST_F(PhotoStoreTest, EachFormatIsStoredByteForByteWithItsExtension) {
    struct Case {
        const char* label;
        std::string data;
        const char* extension;
    };
    std::vector<Case> cases = {
        {"jpeg", img::encode("jpeg", 64, 48), ".jpg"},
        {"progressive jpeg", img::encode("jpeg", 64, 48, 90, true), ".jpg"},
        {"png", img::encode("png", 40, 30), ".png"},
        {"png with alpha", img::encode("png", 40, 30, -1, false, true), ".png"},
        {"webp lossy", img::encode("webp", 40, 30, 80), ".webp"},
        {"webp lossless", img::encode("webp", 40, 30, 100), ".webp"},
        {"webp with alpha", img::encode("webp", 40, 30, 80, false, true), ".webp"},
        {"gif", img::gif_still(), ".gif"},
        {"animated gif", img::gif_animated(), ".gif"},
        {"tiff", img::encode("tiff", 40, 30), ".tif"},
        {"big-endian tiff", img::tiff_big_endian(), ".tif"},
    };
    const std::string heif = img::heif(64, 64);
    // Without the plugin or an encoder this row is left out and the other formats are still
    // checked.
    if (heif_loaded_ && !heif.empty()) cases.push_back({"heif", heif, ".heic"});
    const std::regex name_pattern(R"(IMG_\d{8}_\d{6}_[0-9a-f]{12}\.[a-z]+)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.data.empty());
        // The subtype is made up on purpose: the image/ prefix is enough to pass, and the
        // extension must come from the data.
        const fs::path stored = save_photo(c.data, "image/whatever", dir_);
        EXPECT_EQ(stored.parent_path(), dir_);
        EXPECT_EQ(stored.extension(), c.extension);
        EXPECT_TRUE(std::regex_match(stored.filename().string(), name_pattern));
        EXPECT_EQ(read_file(stored), c.data);
        // Exactly 0600: nothing for the group or others. The mask drops the special bits outside
        // the nine permission bits.
        EXPECT_EQ(fs::status(stored).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(has_receiving_file(dir_));
}

TEST_F(PhotoStoreTest, HeifIsAcceptedWhenThePluginLoads) {
    const std::string heif = img::heif(64, 64);
    if (heif.empty()) GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIF";
    // A missing encoder only skips the test, but a sample that exists with no plugin to read it is
    // a failure.
    ASSERT_TRUE(heif_loaded_) << "the HEIF plugin did not load from " << img::plugin_root();
    EXPECT_EQ(FORMATS().at("HEIF"), ".heic");
    EXPECT_EQ(check_photo(heif), ".heic");
    // Qt's image IO anywhere in the process now reads HEIF: size from the header, pixels.
    QBuffer buffer;
    buffer.setData(QByteArray::fromStdString(heif));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "heif");
    EXPECT_EQ(reader.size(), QSize(64, 64));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(64, 64));
    // An AVIF (same container, AV1 inside) is not taken for HEIF.
    std::string avif = heif;
    // Bytes 8 to 11 hold the major brand, after the four-byte box size and 'ftyp'. Only the brand
    // changes, so the refusal comes from it and not from a broken layout.
    avif.replace(8, 4, "avif");
    EXPECT_EQ(refusal(avif), BAD_DATA);
    // Cut in the middle, just short of the end, and after the first 40 bytes: a partial file must
    // not pass on the strength of a good header.
    for (const std::size_t keep : {heif.size() / 2, heif.size() - 8, std::size_t{40}}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(refusal(heif.substr(0, keep)), BAD_DATA);
    }
}

// The encoder writes a small photo as a grid of one 64 x 64 tile. Declared far larger, the
// tile would be decoded at that size onto the same small canvas: refused at the check.
TEST_F(PhotoStoreTest, HeifTilesBeyondThePixelLimitAreRefused) {
    const std::string heif = img::heif(32, 24);
    if (heif.empty()) GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIF";
    ASSERT_TRUE(heif_loaded_);
    ASSERT_EQ(check_photo(heif), ".heic");
    // Big-endian, as the container stores its numbers. Each cast keeps the low eight bits, so
    // 16384 (0x4000) becomes the bytes 00 00 40 00.
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // 'ispe', version and flags, width, height: every size but the canvas's own.
    std::string huge_tiles = heif;
    int tiles = 0;
    // From the start of the word 'ispe', version and flags are at +4, the width at +8 and the
    // height at +12. Eight bytes replace eight, so the box sizes and offsets in the file stay
    // valid.
    for (std::size_t at = huge_tiles.find("ispe"); at != std::string::npos;
         at = huge_tiles.find("ispe", at + 4)) {
        if (huge_tiles.compare(at + 8, 8, be32(32) + be32(24)) == 0) continue;
        // 16384 x 16384 is about 268 million pixels, far above the 80 million that are still
        // accepted, while the canvas keeps its harmless 32 x 24.
        huge_tiles.replace(at + 8, 8, be32(16384) + be32(16384));
        ++tiles;
    }
    // With nothing patched the file would still be the valid photo, and the next check would fail
    // for a misleading reason.
    ASSERT_GT(tiles, 0) << "no tile found in the encoder's file";
    EXPECT_EQ(refusal(huge_tiles), BAD_DATA);
}

TEST_F(PhotoStoreTest, DeclaredTypeAndSizeAreCheckedFirst) {
    const std::string jpeg = img::encode("jpeg", 16, 16);
    // The rows with a bad type carry a good JPEG, and the empty and oversized ones a good type, so
    // each shows one check alone. The prefix is case-sensitive and needs its slash: IMAGE/JPEG and
    // a bare image are refused. The last two rows pass these checks and fail on their content.
    const struct {
        std::string data;
        std::string type;
        std::string expected;
    } cases[] = {
        {jpeg, "", BAD_UPLOAD},
        {jpeg, "application/octet-stream", BAD_UPLOAD},
        {jpeg, "IMAGE/JPEG", BAD_UPLOAD},
        {jpeg, "Image/png", BAD_UPLOAD},
        {jpeg, "image", BAD_UPLOAD},
        {"", "image/jpeg", BAD_UPLOAD},
        {img::padded(jpeg, MAX_PHOTO_BYTES + 1), "image/jpeg", BAD_UPLOAD},
        {"\xff", "image/jpeg", BAD_DATA},
        {"not an image at all", "image/png", BAD_DATA},
    };
    for (const auto& c : cases) {
        // Prints the size instead of the data, since one row is over the upload limit.
        SCOPED_TRACE(c.type + " / " + std::to_string(c.data.size()) + " bytes");
        EXPECT_EQ(refusal(c.data, c.type), c.expected);
    }
    EXPECT_FALSE(fs::exists(dir_ / "photos"));
}

TEST_F(PhotoStoreTest, LargestUploadIsStoredWhole) {
    // The limit itself is allowed; one byte more is refused in the test above.
    const std::string data = img::padded(img::encode("jpeg", 16, 16), MAX_PHOTO_BYTES);
    const fs::path stored = save_photo(data, "image/jpeg", dir_);
    EXPECT_EQ(fs::file_size(stored), MAX_PHOTO_BYTES);
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print megabytes of data.
    EXPECT_TRUE(read_file(stored) == data);
}

TEST_F(PhotoStoreTest, ExtensionFollowsTheDataNotTheDeclaredType) {
    const std::string png = img::encode("png", 8, 8);
    const fs::path stored = save_photo(png, "image/jpeg", dir_);
    EXPECT_EQ(stored.extension(), ".png");
    EXPECT_EQ(read_file(stored), png);
}

TEST_F(PhotoStoreTest, UnacceptedFormatsAndPixelCounts) {
    EXPECT_EQ(refusal(img::encode("bmp", 8, 8)), UNSUPPORTED);
    // 10,000 x 8,001 is 80,010,000 pixels, one row over the limit of 80,000,000.
    EXPECT_EQ(refusal(img::png_with_header(10'000, 8'001)), UNSUPPORTED);
    // Ten billion pixels: refused from the header, never allocated.
    EXPECT_EQ(refusal(img::png_with_header(100'000, 100'000)), UNSUPPORTED);
    EXPECT_FALSE(fs::exists(dir_ / "photos"));
    // Exactly 80,000,000 pixels, so the limit is inclusive.
    const std::string at_limit = img::png_with_header(10'000, 8'000, 8'000);
    EXPECT_EQ(read_file(save_photo(at_limit, "image/png", dir_)), at_limit);
}

TEST_F(PhotoStoreTest, MissingParentFoldersAreCreated) {
    const fs::path folder = dir_ / "a" / "b" / "c";
    const fs::path stored = save_photo(img::encode("png", 8, 8), "image/png", folder);
    EXPECT_EQ(stored.parent_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(stored));
}

// A cleared folder entry gives the empty path, which names the working folder.
TEST_F(PhotoStoreTest, EmptyFolderIsTheWorkingFolder) {
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the checks.
    // EXPECT_NO_THROW makes sure that this happens even if the save throws.
    fs::current_path(dir_);
    const std::string png = img::encode("png", 8, 8);
    fs::path stored;
    EXPECT_NO_THROW(stored = save_photo(png, "image/png", fs::path()));
    fs::current_path(before);
    // The result is a bare file name relative to the working folder of that moment, so it has to
    // be joined to dir_ to be read now.
    EXPECT_EQ(stored.parent_path(), fs::path());
    EXPECT_EQ(read_file(dir_ / stored), png);
}

TEST_F(PhotoStoreTest, FolderThatIsAFileFailsWithTheSystemsMessage) {
    const fs::path file = dir_ / "taken";
    std::ofstream(file) << "x";
    // The photo is good and the place is not, so the error must be OsError and not a refusal. The
    // file is tried as the folder itself and as a parent of it, and must keep its content.
    EXPECT_THROW(save_photo(img::encode("png", 8, 8), "image/png", file), OsError);
    EXPECT_THROW(save_photo(img::encode("png", 8, 8), "image/png", file / "below"), OsError);
    EXPECT_EQ(read_file(file), "x");
    EXPECT_FALSE(has_receiving_file(dir_));
}

TEST_F(PhotoStoreTest, ReadOnlyFolderFailsAndLeavesNothing) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes regardless of the permission bits, so the failure can't be provoked there.
    if (::access(dir_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "permission bits don't stop this user (root) from writing";
    EXPECT_THROW(save_photo(img::encode("png", 8, 8), "image/png", dir_), OsError);
    // Covers unfinished files as well as photos; the read bit left on the folder allows the
    // listing.
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(PhotoStoreTest, ConcurrentSavesInOneSecondGetTheirOwnNames) {
    std::vector<std::string> images = {img::encode("png", 8, 8), img::encode("jpeg", 8, 8),
                                       img::encode("webp", 8, 8), img::encode("tiff", 8, 8),
                                       img::gif_still()};
    if (heif_loaded_ && !img::heif(64, 64).empty()) images.push_back(img::heif(64, 64));
    constexpr int THREADS = 8, EACH = 4;
    std::vector<std::thread> threads;
    // One list per thread, sized before the threads start, so they can append without a lock.
    std::vector<std::vector<fs::path>> stored(THREADS);
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // The start index shifts with the thread: with five images, thread 0 saves 0, 1, 2, 3
            // and thread 1 saves 1, 2, 3, 4, so the formats are mixed while saving.
            for (int i = 0; i < EACH; ++i)
                stored[t].push_back(save_photo(images[(t + i) % images.size()], "image/x", dir_));
        });
    for (auto& thread : threads) thread.join();
    std::set<fs::path> names;
    for (const auto& list : stored) names.insert(list.begin(), list.end());
    EXPECT_EQ(names.size(), std::size_t{THREADS * EACH});
    // 8 x 4 gives 32 entries. A lower count would mean an overwritten photo, a higher one a
    // leftover file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), THREADS * EACH);
}

TEST(AtomicFileTest, ReplacesTheTargetAndSetsExactModeBits) {
    const fs::path dir = fs::temp_directory_path() / ("zantrel-atomic-" + random_hex(6));
    fs::create_directories(dir);
    // The mask holds for the whole process, so it is put back right after the one write it is
    // meant for.
    const mode_t old_mask = ::umask(0077);
    write_file_atomic(dir / "f", "first", {.mode = 0644});
    ::umask(old_mask);
    // The same target with another text, prefix and mode: it must end up with this content and
    // 0600, whatever the first write left.
    write_file_atomic(dir / "f", "second", {.temp_prefix = ".t-", .mode = 0600, .sync = true});
    EXPECT_EQ(read_file(dir / "f"), "second");
    EXPECT_EQ(fs::status(dir / "f").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Unlike save_photo, this function does not create missing parent folders.
    EXPECT_THROW(write_file_atomic(dir / "missing" / "f", "x"), OsError);
    // Only f itself may remain, with no temporary file from any of the writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    fs::remove_all(dir);
}

// A check that gives up with an exception of its own (out of memory in a reader) has still
// not read a photo: the phone is told so with the fixed text, and nothing is stored.
TEST_F(PhotoStoreTest, AnExceptionOutOfTheCheckIsAnInvalidPhoto) {
    const std::string heif = img::heif(32, 24);
    if (heif.empty()) GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIF";
    ASSERT_TRUE(heif_loaded_);
    // The checker is shared by the whole process. The checks up to its replacement below use
    // EXPECT, which carries on after a failure, so the real one is put back for later tests.
    set_heif_checker([](const void*, std::size_t) -> int { throw std::bad_alloc(); });
    EXPECT_EQ(refusal(heif), "Dữ liệu ảnh không hợp lệ");
    EXPECT_FALSE(fs::exists(dir_ / "photos"));
    set_heif_checker(load_heif_plugin(img::plugin_root()));
    // Shows that the real checker works again and that the same bytes were a good photo all along.
    EXPECT_EQ(refusal(heif), "stored");
}

}  // namespace
}  // namespace zantrel
