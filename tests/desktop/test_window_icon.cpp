// The window icon read from the application's icon file: every size, the drawn pixels, and
// an empty icon (never a failure) for a damaged file.
#include <gtest/gtest.h>

#include <algorithm>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "desktop/platform/icon.hpp"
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

}  // namespace
}  // namespace zantrel
