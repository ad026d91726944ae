#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <random>

#include "desktop/platform/lanczos.hpp"

namespace zantrel {
namespace {

QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

TEST(Lanczos, KeepsAUniformImageExactlyAtAnySize) {
    const QColor colour(52, 138, 100, 200);
    for (auto [w, h] : {std::pair{64, 64}, {16, 16}, {7, 13}, {100, 3}, {300, 90}}) {
        const QImage out = lanczos_resize(filled(64, 48, colour), w, h);
        ASSERT_EQ(out.size(), QSize(w, h));
        EXPECT_EQ(out.format(), QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out.pixelColor(x, y), colour) << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(Lanczos, TheSameSizeGivesTheSameImage) {
    QImage image(9, 5, QImage::Format_RGBA8888);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Opaque, so that no alpha weighting can round the colours.
            image.setPixelColor(x, y, QColor(random() % 256, random() % 256, random() % 256, 255));
        }
    EXPECT_EQ(lanczos_resize(image, 9, 5), image);
}

TEST(Lanczos, AveragesFinePatternsWhenShrinking) {
    // One-pixel stripes of black and white shrink by four to an even grey (away from the
    // borders, where the filter is cut short).
    QImage stripes(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
    const QImage out = lanczos_resize(stripes, 16, 16);
    for (int x = 3; x < 13; ++x) {
        EXPECT_NEAR(out.pixelColor(x, 8).red(), 128, 2) << x;
        EXPECT_EQ(out.pixelColor(x, 8).alpha(), 255);
    }
}

TEST(Lanczos, TransparentPixelsLendNoColour) {
    // Left half transparent black, right half opaque red: the edge fades in alpha only.
    QImage image = filled(64, 8, QColor(0, 0, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 32; x < 64; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
    const QImage out = lanczos_resize(image, 16, 2);
    EXPECT_EQ(out.pixelColor(0, 0), QColor(0, 0, 0, 0));
    EXPECT_EQ(out.pixelColor(15, 0), QColor(255, 0, 0));
    int partial = 0;
    for (int x = 0; x < 16; ++x) {
        const QColor c = out.pixelColor(x, 1);
        if (c.alpha() == 0) continue;
        EXPECT_GE(c.red(), 250) << x;
        if (c.alpha() < 255) ++partial;
    }
    EXPECT_GT(partial, 0);
    // Alpha rises across the edge, with at most small ringing around it.
    EXPECT_LT(out.pixelColor(7, 1).alpha(), 128);
    EXPECT_GT(out.pixelColor(8, 1).alpha(), 128);
}

}  // namespace
}  // namespace zantrel
