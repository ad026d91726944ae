// The window icon read from the application's icon file: every size, the drawn pixels, and
// an empty icon (never a failure) for a damaged file; the job that makes it at start-up gives
// the same icon whether it drew the file or read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "desktop/platform/icon.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/test_settings_home.hpp"
#include "desktop/window_icon.hpp"

namespace zantrel {
namespace {

using WindowIcon = testing::TempHome;

TEST_F(WindowIcon, HoldsEverySizeOfTheIconFileWithTheDrawnPixels) {
    const QIcon icon = icon_from_ico_file(ensure_icon_file());
    QList<int> sides;
    for (const QSize& size : icon.availableSizes()) sides << size.width();
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (QList<int>{16, 24, 32, 48, 64, 256}));
    // Through a pixmap, as the drawing itself would go.
    EXPECT_EQ(icon.pixmap(256, 256).toImage(), QPixmap::fromImage(app_icon(256)).toImage());
}

TEST_F(WindowIcon, ADamagedFileGivesAnEmptyIcon) {
    const auto path = home_ / "broken.ico";
    for (const std::string& data :
         {std::string(), std::string("\0\0\1\0\2\0", 6),
          std::string("\0\0\1\0\1\0", 6) + std::string(8, '\0') + "\xFF\xFF\0\0\x16\0\0\0"}) {
        write_all(path, data);
        EXPECT_TRUE(icon_from_ico_file(path).isNull());
    }
    EXPECT_TRUE(icon_from_ico_file(home_ / "missing.ico").isNull());
}

// Every size of an icon, as images through pixmaps, smallest first.
std::vector<QImage> icon_images(const QIcon& icon) {
    std::vector<QImage> images;
    for (const QSize& size : icon.availableSizes()) images.push_back(icon.pixmap(size).toImage());
    std::sort(images.begin(), images.end(),
              [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
    return images;
}

TEST_F(WindowIcon, TheJobGivesTheFilesIconOnAFirstStartAndLater) {
    ASSERT_FALSE(std::filesystem::exists(APP_DIR() / "app.ico"));
    QIcon drawn;
    {
        WindowIconJob job;
        drawn = job.take();
        EXPECT_TRUE(job.take().isNull());  // given once
    }
    // The file is complete once the job has gone, and holds the very images the window got
    // from the drawing.
    const QIcon from_file = icon_from_ico_file(APP_DIR() / "app.ico");
    ASSERT_EQ(icon_images(from_file).size(), 6u);
    EXPECT_EQ(icon_images(drawn), icon_images(from_file));

    WindowIconJob again;
    EXPECT_EQ(icon_images(again.take()), icon_images(from_file));
}

TEST_F(WindowIcon, TheJobGivesAnEmptyIconWhenTheFileCannotBeWritten) {
    write_all(APP_DIR().parent_path() / "placeholder", "");
    write_all(APP_DIR(), "a file, not a folder");
    WindowIconJob job;
    EXPECT_TRUE(job.take().isNull());
}

}  // namespace
}  // namespace zantrel
