/*
 * Runs the icon writer on a settings folder that does not exist yet and checks the files it leaves
 * there. The .ico is read back as raw bytes and compared by its directory, while the .png is
 * loaded and sampled at chosen pixels. Both tests then replace the files with useless content and
 * call again, which shows that a file already in place is kept whatever it holds.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <vector>

#include "desktop/platform/icon.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/test_settings_home.hpp"

namespace zantrel {
namespace {

namespace fs = std::filesystem;

using IconFiles = testing::TempHome;

// The (width, height) of each entry in an icon file's directory, 0 standing for 256.
std::vector<std::pair<int, int>> ico_directory(const std::string& data) {
    // An icon file starts with three 16-bit fields (zero, type 1, entry count), followed by one
    // 16-byte entry per picture.
    std::vector<std::pair<int, int>> sizes;
    const auto u16 = [&](std::size_t at) {
        // The casts keep bytes above 0x7F from being sign-extended where char is signed. Bytes
        // 0x20 0x01 give 0x120.
        return static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8;
    };
    if (data.size() < 6 || u16(0) != 0 || u16(2) != 1) return sizes;
    for (int i = 0; i < u16(4); ++i) {
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        // A directory cut short gives an empty list, so the caller's comparison with the six sizes
        // fails.
        if (data.size() < entry + 16) return {};
        const auto w = static_cast<unsigned char>(data[entry]),
                   h = static_cast<unsigned char>(data[entry + 1]);
        sizes.emplace_back(w ? w : 256, h ? h : 256);
        const auto u32 = [&](std::size_t at) {
            return static_cast<std::size_t>(u16(at)) | static_cast<std::size_t>(u16(at + 2)) << 16;
        };
        const std::size_t length = u32(entry + 8), offset = u32(entry + 12);
        EXPECT_LE(offset + length, data.size());
        const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data() + offset),
                                              static_cast<int>(length), "PNG");
        EXPECT_EQ(image.size(), QSize(sizes.back().first, sizes.back().second));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
    return sizes;
}

TEST_F(IconFiles, IcoIsWrittenWithTheSixSizesAndThenReused) {
    ASSERT_FALSE(fs::exists(APP_DIR()));
    const fs::path ico = ensure_icon_file();
    EXPECT_EQ(ico, APP_DIR() / "app.ico");
    const std::string data = read_all(ico);
    const std::vector<std::pair<int, int>> expected{{16, 16}, {24, 24}, {32, 32},
                                                    {48, 48}, {64, 64}, {256, 256}};
    EXPECT_EQ(ico_directory(data), expected);
    // Written once: a second call leaves the file as it is.
    write_all(ico, "");
    // The file was just emptied, so any rewrite would show as a size above zero.
    EXPECT_EQ(ensure_icon_file(), ico);
    EXPECT_EQ(fs::file_size(ico), 0u);
}

TEST_F(IconFiles, PngIsTheLogoAt256WithAlphaAndExistingFilesAreUntouched) {
    const fs::path png = _icon_png();
    EXPECT_EQ(png, APP_DIR() / "app.png");
    QImage image(QString::fromStdString(png.string()));
    ASSERT_EQ(image.size(), QSize(256, 256));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(188, 128), QColor(255, 255, 255));

    fs::remove(png);
    // This can't be decoded, so only a check for existence would keep it.
    write_all(png, "not a picture");
    write_all(APP_DIR() / "app.ico", "");
    EXPECT_EQ(_icon_png(), png);
    EXPECT_EQ(ensure_icon_file(), APP_DIR() / "app.ico");
    EXPECT_EQ(read_all(png), "not a picture");
    EXPECT_EQ(fs::file_size(APP_DIR() / "app.ico"), 0u);
}

TEST_F(IconFiles, AFileWhereTheFolderBelongsIsReported) {
    write_all(APP_DIR().parent_path() / "placeholder", "");
    // A plain file now holds the folder's own path, so the folder can't be created there.
    write_all(APP_DIR(), "a file, not a folder");
    EXPECT_ANY_THROW(ensure_icon_file());
}

}  // namespace
}  // namespace zantrel
