#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "imaging/app_icon.hpp"
#include "imaging/lanczos.hpp"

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

// The Lanczos-3 window in double precision.
double kernel(double x) {
    x = std::abs(x);
    if (x < 1e-12) return 1.0;
    if (x >= 3) return 0.0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// A direct two-dimensional Lanczos-3 in double precision: slow, but independent of the
// separable passes and their row ring.
QColor reference_pixel(const QImage& src, int ox, int oy, int width, int height) {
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

// The plain separable filter, step by step: all weights normalised in double and used as
// floats, every source pixel premultiplied into floats, the horizontal pass over the whole
// image, then the vertical one, each sum in tap order, rounded half away from zero. The
// application's icon files were made this way, so lanczos_resize must give these very bytes
// whatever shortcuts it takes.
QImage plain_lanczos(const QImage& source, int width, int height) {
    struct Tap {
        int first;
        std::vector<float> weights;
    };
    const auto taps = [&](int in, int out) {
        const double scale = double(in) / out, widen = std::max(scale, 1.0), support = 3 * widen;
        const int stride = int(std::ceil(support)) * 2 + 1;
        std::vector<Tap> result;
        for (int i = 0; i < out; ++i) {
            const double centre = (i + 0.5) * scale;
            const int lo = std::max(0, int(std::floor(centre - support)));
            const int n = std::min(std::min(in, int(std::ceil(centre + support))) - lo, stride);
            std::vector<double> raw(n);
            double sum = 0;
            for (int k = 0; k < n; ++k) sum += raw[k] = kernel((lo + k + 0.5 - centre) / widen);
            Tap tap{lo, std::vector<float>(n)};
            for (int k = 0; k < n; ++k) tap.weights[k] = float(raw[k] / sum);
            result.push_back(tap);
        }
        return result;
    };
    const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage src = premultiplied ? source : source.convertToFormat(QImage::Format_RGBA8888);
    const int in_w = src.width(), in_h = src.height();
    std::vector<float> pre(std::size_t(in_w) * in_h * 4);
    for (int y = 0; y < in_h; ++y)
        for (int x = 0; x < in_w; ++x) {
            float* p = &pre[(std::size_t(y) * in_w + x) * 4];
            if (premultiplied) {
                const QRgb v = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
                p[0] = qRed(v), p[1] = qGreen(v), p[2] = qBlue(v), p[3] = qAlpha(v);
            } else {
                const uchar* v = src.constScanLine(y) + 4 * x;
                const float a = v[3];
                for (int c = 0; c < 3; ++c) p[c] = v[c] * a / 255.0f;
                p[3] = a;
            }
        }
    const std::vector<Tap> tx = taps(in_w, width), ty = taps(in_h, height);
    std::vector<float> mid(std::size_t(width) * in_h * 4);
    for (int y = 0; y < in_h; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                float acc = 0;
                for (std::size_t k = 0; k < tx[x].weights.size(); ++k)
                    acc +=
                        tx[x].weights[k] * pre[(std::size_t(y) * in_w + tx[x].first + k) * 4 + c];
                mid[(std::size_t(y) * width + x) * 4 + c] = acc;
            }
    const auto byte = [](double v) { return uchar(std::clamp(std::lround(v), 0L, 255L)); };
    QImage out(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int c = 0; c < 4; ++c)
                for (std::size_t k = 0; k < ty[y].weights.size(); ++k)
                    acc[c] += ty[y].weights[k] *
                              mid[((ty[y].first + k) * std::size_t(width) + x) * 4 + c];
            uchar* o = out.scanLine(y) + 4 * x;
            o[3] = byte(acc[3]);
            for (int c = 0; c < 3; ++c) o[c] = o[3] == 0 ? 0 : byte(acc[c] * 255.0f / acc[3]);
        }
    return out;
}

TEST(Lanczos, GivesExactlyThePlainSeparableFiltersBytes) {
    // The icon's own reductions (a drawn canvas of uniform runs, then the drawing with
    // smoothed edges), and noise with runs, holes of transparency and other sizes.
    QImage noise(64, 48, QImage::Format_RGBA8888);
    std::mt19937 random(5);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            const bool run = (x / 8 + y / 5) % 3 != 0;
            noise.setPixelColor(
                x, y,
                run ? QColor(20, 200, 90, y < 10 ? 0 : 255)
                    : QColor(random() % 256, random() % 256, random() % 256, random() % 256));
        }
    const QImage canvas = icon_canvas(256), small_canvas = icon_canvas(64);
    const QImage drawing = app_icon(256);
    const QImage premultiplied_noise = noise.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    struct Case {
        const QImage& source;
        int width, height;
    };
    for (const Case& c :
         {Case{canvas, 256, 256}, Case{small_canvas, 64, 64}, Case{drawing, 16, 16},
          Case{drawing, 24, 24}, Case{drawing, 48, 48}, Case{drawing, 64, 64}, Case{noise, 20, 9},
          Case{noise, 77, 53}, Case{noise, 64, 13}, Case{premultiplied_noise, 30, 30}}) {
        SCOPED_TRACE(std::to_string(c.source.width()) + " to " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        EXPECT_EQ(lanczos_resize(c.source, c.width, c.height),
                  plain_lanczos(c.source, c.width, c.height));
    }
}

}  // namespace
}  // namespace zantrel
