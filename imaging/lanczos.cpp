#include "imaging/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZANTREL_LANCZOS_SSE2 1
#endif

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
    std::vector<double> raw(static_cast<std::size_t>(t.stride));
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in_size, static_cast<int>(std::ceil(centre + support)));
        float* w = &t.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.stride)];
        const int n = std::min(hi - lo, t.stride);
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += raw[k] = lanczos((lo + k + 0.5 - centre) / widen);
        for (int k = 0; k < n && sum != 0.0; ++k) w[k] = static_cast<float>(raw[k] / sum);
        t.first[static_cast<std::size_t>(i)] = lo;
        t.count[static_cast<std::size_t>(i)] = n;
    }
    return t;
}

// lround, clamped to a byte. For the float values that reach it, v + 0.5 is exact in double
// precision, so truncating it rounds half away from zero just as lround does, without the
// library call that dominated the output loop.
std::uint8_t to_byte(double v) {
    const double r = v + 0.5;
    if (!(r >= 1.0)) return 0;
    if (r >= 255.0) return 255;
    return static_cast<std::uint8_t>(static_cast<int>(r));
}

// One pixel as premultiplied RGBA floats. A premultiplied source (what QPainter draws on) is
// read as it stands; anything else is straight RGBA 8888.
void premultiplied_pixel(bool premultiplied, const uchar* pixel, float* out) {
    if (premultiplied) {
        QRgb value;
        std::memcpy(&value, pixel, sizeof value);
        out[0] = static_cast<float>(qRed(value));
        out[1] = static_cast<float>(qGreen(value));
        out[2] = static_cast<float>(qBlue(value));
        out[3] = static_cast<float>(qAlpha(value));
        return;
    }
    const float a = pixel[3];
    for (std::size_t c = 0; c < 3; ++c) out[c] = pixel[c] * a / 255.0f;
    out[3] = a;
}

// The weighted sum of `count` pixels of four floats, in tap order; `step` is 4, or 0 for one
// pixel repeated. `w4` holds each weight four times over.
void weigh(const float* w4, const float* p, int count, int step, float* out) {
#ifdef ZANTREL_LANCZOS_SSE2
    // Lane by lane the same multiplications and additions, in the same order, as below.
    __m128 acc = _mm_setzero_ps();
    for (int k = 0; k < count; ++k, p += step, w4 += 4)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(w4), _mm_loadu_ps(p)));
    _mm_storeu_ps(out, acc);
#else
    float acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k, p += step, w4 += 4)
        for (int c = 0; c < 4; ++c) acc[c] += w4[c] * p[c];
    std::copy(acc, acc + 4, out);
#endif
}

// out[i] = the sum over k, in order, of w[k] * rows[k][i], for i below `length` (a multiple
// of 4). Sixteen sums at a time stay in registers while the taps go by.
void weigh_rows(const float* w, const float* const* rows, int count, std::size_t length,
                float* out) {
    std::size_t i = 0;
#ifdef ZANTREL_LANCZOS_SSE2
    for (; i + 16 <= length; i += 16) {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < count; ++k) {
            const __m128 wk = _mm_set1_ps(w[k]);
            const float* m = rows[k] + i;
            a0 = _mm_add_ps(a0, _mm_mul_ps(wk, _mm_loadu_ps(m)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(wk, _mm_loadu_ps(m + 4)));
            a2 = _mm_add_ps(a2, _mm_mul_ps(wk, _mm_loadu_ps(m + 8)));
            a3 = _mm_add_ps(a3, _mm_mul_ps(wk, _mm_loadu_ps(m + 12)));
        }
        _mm_storeu_ps(out + i, a0);
        _mm_storeu_ps(out + i + 4, a1);
        _mm_storeu_ps(out + i + 8, a2);
        _mm_storeu_ps(out + i + 12, a3);
    }
#endif
    for (; i < length; ++i) {
        float acc = 0;
        for (int k = 0; k < count; ++k) acc += w[k] * rows[k][i];
        out[i] = acc;
    }
}

// The horizontal pass over one source row at a time. Drawings are mostly runs of one colour,
// so a window whose pixels are all alike gives what the same window gave for the last row
// with that colour: each output pixel keeps its last uniform window's colour and result. The
// result is computed by the same sums either way, so it is the same to the last bit. Source
// pixels become floats only where a window is not uniform.
class RowFilter {
public:
    RowFilter(const QImage& src, int width)
        : src_(src),
          premultiplied_(src.format() == QImage::Format_ARGB32_Premultiplied),
          tx_(make_taps(src.width(), width)),
          w4_(tx_.weights.size() * 4),
          pre_(static_cast<std::size_t>(src.width()) * 4),
          cached_colour_(static_cast<std::size_t>(width)),
          cached_sum_(static_cast<std::size_t>(width) * 4),
          cached_(static_cast<std::size_t>(width), false) {
        for (std::size_t i = 0; i < w4_.size(); ++i) w4_[i] = tx_.weights[i / 4];
        changes_.reserve(static_cast<std::size_t>(src.width()) + 1);
    }

    const Taps& taps() const { return tx_; }

    void filter(int y, float* m) {
        const int in_w = src_.width();
        const auto* row = reinterpret_cast<const std::uint32_t*>(src_.constScanLine(y));
        find_changes(row, in_w);
        std::size_t change = 0;  // the first change at or after the window's start
        int converted_to = 0;    // pre_ holds the pixels from the last uncached window's start
        const int width = static_cast<int>(cached_.size());
        for (int x = 0; x < width; ++x, m += 4) {
            const int lo = tx_.first[x], n = tx_.count[x];
            const float* w4 = &w4_[static_cast<std::size_t>(x) * tx_.stride * 4];
            while (changes_[change] < lo) ++change;
            if (changes_[change] >= lo + n - 1) {
                float* sum = &cached_sum_[static_cast<std::size_t>(x) * 4];
                if (!cached_[x] || cached_colour_[x] != row[lo]) {
                    float pixel[4];
                    premultiplied_pixel(premultiplied_, reinterpret_cast<const uchar*>(row + lo),
                                        pixel);
                    weigh(w4, pixel, n, 0, sum);
                    cached_colour_[x] = row[lo];
                    cached_[x] = true;
                }
                std::copy(sum, sum + 4, m);
                continue;
            }
            // Windows move right monotonically, so the converted pixels stay one span.
            if (lo >= converted_to) converted_to = lo;
            for (; converted_to < lo + n; ++converted_to)
                premultiplied_pixel(premultiplied_,
                                    reinterpret_cast<const uchar*>(row + converted_to),
                                    &pre_[static_cast<std::size_t>(converted_to) * 4]);
            weigh(w4, &pre_[static_cast<std::size_t>(lo) * 4], n, 4, m);
        }
    }

private:
    // changes_ becomes every i where pixel i differs from pixel i + 1, ascending, then in_w.
    void find_changes(const std::uint32_t* row, int in_w) {
        changes_.clear();
        int i = 0;
#ifdef ZANTREL_LANCZOS_SSE2
        for (; i + 4 < in_w; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 1));
            const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)));
            if (same == 0xF) continue;
            for (int j = 0; j < 4; ++j)
                if (!(same >> j & 1)) changes_.push_back(i + j);
        }
#endif
        for (; i + 1 < in_w; ++i)
            if (row[i] != row[i + 1]) changes_.push_back(i);
        changes_.push_back(in_w);
    }

    const QImage& src_;
    bool premultiplied_;
    Taps tx_;
    std::vector<float> w4_;
    std::vector<float> pre_;
    std::vector<int> changes_;
    std::vector<std::uint32_t> cached_colour_;
    std::vector<float> cached_sum_;
    std::vector<bool> cached_;
};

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
    RowFilter rows(src, width);

    // Vertical pass, a whole row at a time, then back to straight alpha. A square reduction
    // shares the horizontal pass's taps.
    const Taps ty_own = in_h == in_w && height == width ? Taps{} : make_taps(in_h, height);
    const Taps& ty = in_h == in_w && height == width ? rows.taps() : ty_own;
    const auto ring_row = [&](int source_row) {
        return static_cast<std::size_t>(source_row % ty.stride) * row_len;
    };
    std::vector<float> ring(row_len * static_cast<std::size_t>(ty.stride));
    std::vector<float> acc(row_len);
    std::vector<const float*> window(static_cast<std::size_t>(ty.stride));
    int filtered = 0;  // source rows below this one have been through the horizontal pass
    for (int y = 0; y < height; ++y) {
        const int first = ty.first[y], count = ty.count[y];
        for (filtered = std::max(filtered, first); filtered < first + count; ++filtered)
            rows.filter(filtered, &ring[ring_row(filtered)]);
        for (int k = 0; k < count; ++k) window[k] = &ring[ring_row(first + k)];
        weigh_rows(&ty.weights[static_cast<std::size_t>(y) * ty.stride], window.data(), count,
                   row_len, acc.data());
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
