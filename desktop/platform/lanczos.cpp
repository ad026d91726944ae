#include "desktop/platform/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zantrel {

namespace {

constexpr double LOBES = 3.0;

double lanczos(double x) {
    x = std::abs(x);
    if (x < 1e-12) return 1.0;
    if (x >= LOBES) return 0.0;
    const double px = std::numbers::pi * x;
    return LOBES * std::sin(px) * std::sin(px / LOBES) / (px * px);
}

// The source pixels and weights that make up each output pixel along one axis.
struct Taps {
    std::vector<int> first;       // first source index, per output pixel
    std::vector<int> count;       // number of taps, per output pixel
    std::vector<double> weights;  // `stride` weights per output pixel, normalised to sum 1
    int stride = 0;
};

Taps make_taps(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double widen = std::max(scale, 1.0);
    const double support = LOBES * widen;
    Taps t;
    t.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(static_cast<std::size_t>(out_size));
    t.count.resize(static_cast<std::size_t>(out_size));
    t.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(t.stride), 0.0);
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in_size, static_cast<int>(std::ceil(centre + support)));
        double* w = &t.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.stride)];
        double sum = 0.0;
        const int n = std::min(hi - lo, t.stride);
        for (int k = 0; k < n; ++k) {
            w[k] = lanczos((lo + k + 0.5 - centre) / widen);
            sum += w[k];
        }
        if (sum != 0.0)
            for (int k = 0; k < n; ++k) w[k] /= sum;
        t.first[static_cast<std::size_t>(i)] = lo;
        t.count[static_cast<std::size_t>(i)] = n;
    }
    return t;
}

std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

QImage lanczos_resize(const QImage& source, int width, int height) {
    const QImage src = source.convertToFormat(QImage::Format_RGBA8888);
    const int in_w = src.width(), in_h = src.height();
    QImage out(width, height, QImage::Format_RGBA8888);
    if (out.isNull() || in_w == 0 || in_h == 0) return out;

    // Premultiplied source, four doubles a pixel.
    std::vector<double> pre(static_cast<std::size_t>(in_w) * in_h * 4);
    for (int y = 0; y < in_h; ++y) {
        const uchar* row = src.constScanLine(y);
        double* p = &pre[static_cast<std::size_t>(y) * in_w * 4];
        for (int x = 0; x < in_w; ++x, row += 4, p += 4) {
            const double a = row[3];
            for (int c = 0; c < 3; ++c) p[c] = row[c] * a / 255.0;
            p[3] = a;
        }
    }

    // Horizontal pass: in_h rows of `width` pixels.
    const Taps tx = make_taps(in_w, width);
    std::vector<double> mid(static_cast<std::size_t>(width) * in_h * 4);
    for (int y = 0; y < in_h; ++y) {
        const double* row = &pre[static_cast<std::size_t>(y) * in_w * 4];
        double* m = &mid[static_cast<std::size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x, m += 4) {
            const double* w = &tx.weights[static_cast<std::size_t>(x) * tx.stride];
            const double* p = row + static_cast<std::size_t>(tx.first[x]) * 4;
            double acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < tx.count[x]; ++k, p += 4)
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
            std::copy(acc, acc + 4, m);
        }
    }

    // Vertical pass, then back to straight alpha.
    const Taps ty = make_taps(in_h, height);
    for (int y = 0; y < height; ++y) {
        const double* w = &ty.weights[static_cast<std::size_t>(y) * ty.stride];
        uchar* o = out.scanLine(y);
        for (int x = 0; x < width; ++x, o += 4) {
            double acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < ty.count[y]; ++k) {
                const double* m = &mid[(static_cast<std::size_t>(ty.first[y] + k) * width + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * m[c];
            }
            const std::uint8_t alpha = to_byte(acc[3]);
            o[3] = alpha;
            for (int c = 0; c < 3; ++c) o[c] = alpha == 0 ? 0 : to_byte(acc[c] * 255.0 / acc[3]);
        }
    }
    return out;
}

}  // namespace zantrel
