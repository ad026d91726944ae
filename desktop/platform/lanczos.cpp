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
    std::vector<int> first;      // first source index, per output pixel
    std::vector<int> count;      // number of taps, per output pixel
    std::vector<float> weights;  // `stride` weights per output pixel, normalised to sum 1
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
    t.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(t.stride), 0.0f);
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in_size, static_cast<int>(std::ceil(centre + support)));
        float* w = &t.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.stride)];
        const int n = std::min(hi - lo, t.stride);
        std::vector<double> raw(static_cast<std::size_t>(n));
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += raw[k] = lanczos((lo + k + 0.5 - centre) / widen);
        for (int k = 0; k < n && sum != 0.0; ++k) w[k] = static_cast<float>(raw[k] / sum);
        t.first[static_cast<std::size_t>(i)] = lo;
        t.count[static_cast<std::size_t>(i)] = n;
    }
    return t;
}

std::uint8_t to_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Source row y as premultiplied RGBA floats. A premultiplied source (what QPainter draws
// on) is read as it stands; anything else goes through straight RGBA.
void premultiplied_row(const QImage& src, int y, std::vector<float>& out) {
    if (src.format() == QImage::Format_ARGB32_Premultiplied) {
        const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (std::size_t i = 0; i < out.size(); i += 4, ++row) {
            out[i] = static_cast<float>(qRed(*row));
            out[i + 1] = static_cast<float>(qGreen(*row));
            out[i + 2] = static_cast<float>(qBlue(*row));
            out[i + 3] = static_cast<float>(qAlpha(*row));
        }
        return;
    }
    const uchar* row = src.constScanLine(y);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const float a = row[i + 3];
        for (std::size_t c = 0; c < 3; ++c) out[i + c] = row[i + c] * a / 255.0f;
        out[i + 3] = a;
    }
}

}  // namespace

QImage lanczos_resize(const QImage& source, int width, int height) {
    const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_RGBA8888);
    const int in_w = src.width(), in_h = src.height();
    QImage out(width, height, QImage::Format_RGBA8888);
    if (out.isNull() || in_w == 0 || in_h == 0) return out;
    const auto row_len = static_cast<std::size_t>(width) * 4;

    // Horizontal pass on premultiplied colour, one source row into `width` pixels of four
    // floats. Rows are filtered as the vertical pass first needs them and kept in a ring
    // that holds one output row's window, so the full intermediate image never exists.
    const Taps tx = make_taps(in_w, width);
    std::vector<float> pre(static_cast<std::size_t>(in_w) * 4);
    const auto filter_row = [&](int y, float* m) {
        premultiplied_row(src, y, pre);
        for (int x = 0; x < width; ++x, m += 4) {
            const float* w = &tx.weights[static_cast<std::size_t>(x) * tx.stride];
            const float* p = &pre[static_cast<std::size_t>(tx.first[x]) * 4];
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < tx.count[x]; ++k, p += 4)
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
            std::copy(acc, acc + 4, m);
        }
    };

    // Vertical pass, a whole row at a time, then back to straight alpha.
    const Taps ty = make_taps(in_h, height);
    const auto ring_row = [&](int source_row) {
        return static_cast<std::size_t>(source_row % ty.stride) * row_len;
    };
    std::vector<float> ring(row_len * static_cast<std::size_t>(ty.stride));
    std::vector<float> acc(row_len);
    int filtered = 0;  // source rows below this one have been through the horizontal pass
    for (int y = 0; y < height; ++y) {
        const int first = ty.first[y], count = ty.count[y];
        for (filtered = std::max(filtered, first); filtered < first + count; ++filtered)
            filter_row(filtered, &ring[ring_row(filtered)]);
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &ty.weights[static_cast<std::size_t>(y) * ty.stride];
        for (int k = 0; k < count; ++k) {
            const float* m = &ring[ring_row(first + k)];
            for (std::size_t i = 0; i < row_len; ++i) acc[i] += w[k] * m[i];
        }
        uchar* o = out.scanLine(y);
        for (std::size_t i = 0; i < row_len; i += 4) {
            const std::uint8_t alpha = to_byte(acc[i + 3]);
            o[i + 3] = alpha;
            for (std::size_t c = 0; c < 3; ++c)
                o[i + c] = alpha == 0 ? 0 : to_byte(acc[i + c] * 255.0f / acc[i + 3]);
        }
    }
    return out;
}

}  // namespace zantrel
