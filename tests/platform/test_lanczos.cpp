#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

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

// A direct two-dimensional Lanczos-3 in double precision: slow, but independent of the
// separable passes and their row ring.
QColor reference_pixel(const QImage& src, int ox, int oy, int width, int height) {
    const auto kernel = [](double x) {
        x = std::abs(x);
        if (x < 1e-12) return 1.0;
        if (x >= 3) return 0.0;
        const double px = std::numbers::pi * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    const double sx = double(src.width()) / width, sy = double(src.height()) / height;
    const double wx = std::max(sx, 1.0), wy = std::max(sy, 1.0);
    const double cx = (ox + 0.5) * sx, cy = (oy + 0.5) * sy;
    double acc[3] = {0, 0, 0}, total = 0;
    // Beyond three lobes the kernel is zero.
    const int x0 = std::max(0, int(cx - 3 * wx) - 1),
              x1 = std::min(src.width(), int(cx + 3 * wx) + 2);
    const int y0 = std::max(0, int(cy - 3 * wy) - 1),
              y1 = std::min(src.height(), int(cy + 3 * wy) + 2);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double w = kernel((x + 0.5 - cx) / wx) * kernel((y + 0.5 - cy) / wy);
            const QColor c = src.pixelColor(x, y);
            acc[0] += w * c.red(), acc[1] += w * c.green(), acc[2] += w * c.blue();
            total += w;
        }
    const auto byte = [&](double v) { return std::clamp(int(std::lround(v / total)), 0, 255); };
    return QColor(byte(acc[0]), byte(acc[1]), byte(acc[2]));
}

TEST(Lanczos, MatchesADirectTwoDimensionalFilter) {
    QImage noise(64, 48, QImage::Format_RGBA8888);
    std::mt19937 random(11);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixelColor(x, y, QColor(random() % 256, random() % 256, random() % 256));
    for (auto [w, h] : {std::pair{16, 12}, {20, 9}, {64, 13}, {77, 53}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const QImage out = lanczos_resize(noise, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QColor got = out.pixelColor(x, y), want = reference_pixel(noise, x, y, w, h);
                ASSERT_NEAR(got.red(), want.red(), 1) << x << "," << y;
                ASSERT_NEAR(got.green(), want.green(), 1) << x << "," << y;
                ASSERT_NEAR(got.blue(), want.blue(), 1) << x << "," << y;
            }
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
    // The premultiplied form that QPainter draws on gives the same result.
    EXPECT_EQ(lanczos_resize(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), 16, 2),
              out);
}

}  // namespace
}  // namespace zantrel
