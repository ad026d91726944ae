#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/app_icon.hpp"

namespace zantrel {
namespace {

void expect_near(QColor actual, QColor expected, int tolerance) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
    EXPECT_EQ(actual.alpha(), expected.alpha());
}

TEST(AppIcon, PixelChecksAtBothSizes) {
    for (int size : {256, 64}) {
        SCOPED_TRACE(size);
        const QImage icon = app_icon(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(icon.format(), QImage::Format_RGBA8888);
        const int mid = size / 2;
        EXPECT_EQ(icon.pixelColor(0, 0), QColor(0, 0, 0, 0));
        EXPECT_EQ(icon.pixelColor(size - 1, size - 1).alpha(), 0);
        // The centre shows the gradient through the opening; 60 of 256 pixels to the right
        // lies on the white ring.
        expect_near(icon.pixelColor(mid, mid), QColor(36, 108, 79), 2);
        EXPECT_EQ(icon.pixelColor(mid + 60 * size / 256, mid), QColor(255, 255, 255));
        expect_near(icon.pixelColor(mid, 0), QColor(52, 138, 100), 2);
        expect_near(icon.pixelColor(mid, size - 1), QColor(20, 78, 58), 2);
    }
    EXPECT_EQ(app_icon().size(), QSize(256, 256));
}

TEST(IconCanvas, GradientRowsAndCornerRadius) {
    const QImage canvas = icon_canvas(256);
    ASSERT_EQ(canvas.size(), QSize(1024, 1024));
    // Down the middle column, outside the ring and through the opening.
    EXPECT_EQ(canvas.pixelColor(512, 0), QColor(52, 138, 100));
    EXPECT_EQ(canvas.pixelColor(512, 511), QColor(36, 108, 79));
    EXPECT_EQ(canvas.pixelColor(512, 512), QColor(35, 107, 78));
    EXPECT_EQ(canvas.pixelColor(512, 1023), QColor(20, 78, 58));
    // The corners are cut with a radius of 225 about (225, 225).
    EXPECT_EQ(canvas.pixelColor(60, 60).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(72, 72).alpha(), 255);
    EXPECT_EQ(canvas.pixelColor(230, 0).alpha(), 255);
    EXPECT_EQ(canvas.pixelColor(200, 0).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(1023, 230).alpha(), 255);
    EXPECT_EQ(canvas.pixelColor(1023, 200).alpha(), 0);
    // No smoothing on the canvas: every pixel is fully transparent or fully opaque.
    for (int y = 0; y < canvas.height(); y += 3)
        for (int x = 0; x < canvas.width(); x += 3) {
            const int alpha = canvas.pixelColor(x, y).alpha();
            ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
        }
}

TEST(IconCanvas, TheBladesFormARingAroundAHexagonalOpening) {
    const QImage canvas = icon_canvas(256);
    const auto at = [&](double radius, double degrees) {
        const double t = degrees * std::numbers::pi / 180;
        return canvas.pixelColor(static_cast<int>(512 + radius * std::cos(t)),
                                 static_cast<int>(512 + radius * std::sin(t)));
    };
    const QColor white(255, 255, 255);
    for (double deg = 0; deg < 360; deg += 2.5) {
        SCOPED_TRACE(deg);
        EXPECT_EQ(at(200, deg), white);
        EXPECT_EQ(at(340, deg), white);
        EXPECT_NE(at(356, deg), white);
        EXPECT_NE(at(120, deg), white);  // inside the opening's inscribed circle
    }
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // Towards a corner of the hexagon the opening reaches past 140; halfway between
        // two corners the blade does.
        EXPECT_NE(at(140, 37.2 + 60 * k), white);
        EXPECT_EQ(at(140, 67.2 + 60 * k), white);
    }
}

}  // namespace
}  // namespace zantrel
