// What is pasted looks as the phone showed it: colour converted to sRGB from the photo's
// profile, transparency on white, and an animation's canvas holding nothing but this photo.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImageReader>
#include <array>
#include <cmath>

#include "imaging/clipboard_png.hpp"
#include "imaging/thumbnail.hpp"
#include "platform/test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace testing;
using Matrix = std::array<std::array<double, 3>, 3>;

struct Primaries {
    double rx, ry, gx, gy, bx, by;
};
constexpr double WHITE_X = 0.3127, WHITE_Y = 0.3290;  // D65, shared by all three spaces

Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// Linear RGB to XYZ for the primaries, from their chromaticities and the white point.
Matrix to_xyz(const Primaries& p) {
    const auto column = [](double x, double y) { return std::array{x / y, 1.0, (1 - x - y) / y}; };
    const auto r = column(p.rx, p.ry), g = column(p.gx, p.gy), b = column(p.bx, p.by);
    const Matrix m{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const auto w = column(WHITE_X, WHITE_Y);
    const Matrix inv = inverse(m);
    std::array<double, 3> s{};
    for (int i = 0; i < 3; ++i) s[i] = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
    Matrix out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = m[i][j] * s[j];
    return out;
}

double srgb_decode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double srgb_encode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

constexpr Primaries SRGB{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr Primaries P3{0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
constexpr Primaries ADOBE{0.64, 0.33, 0.21, 0.71, 0.15, 0.06};

// A colour-managed conversion of `colour` from the given space to sRGB, computed here from
// the spaces' definitions and not by Qt.
QRgb managed(QRgb colour, const Primaries& from, double (*decode)(double)) {
    const Matrix m = to_xyz(from), back = inverse(to_xyz(SRGB));
    const std::array<double, 3> in{decode(qRed(colour) / 255.0), decode(qGreen(colour) / 255.0),
                                   decode(qBlue(colour) / 255.0)};
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        double linear = 0;
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) linear += back[i][k] * m[k][j] * in[j];
        out[i] = static_cast<int>(std::lround(255 * srgb_encode(linear)));
    }
    return qRgb(out[0], out[1], out[2]);
}

::testing::AssertionResult close_to(QRgb got, QRgb want, int by) {
    if (std::abs(qRed(got) - qRed(want)) <= by && std::abs(qGreen(got) - qGreen(want)) <= by &&
        std::abs(qBlue(got) - qBlue(want)) <= by)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << qRed(got) << "," << qGreen(got) << "," << qBlue(got) << "), want ("
           << qRed(want) << "," << qGreen(want) << "," << qBlue(want) << ")";
}

QImage pasted(const fs::path& path) {
    return QImage::fromData(QByteArray::fromStdString(clipboard_png_file(path)), "PNG");
}

// The Windows bitmap's pixel at (x, y), stored bottom row first as blue, green, red.
QRgb dib_pixel(const fs::path& path, int x, int y) {
    const StoredPhoto photo = read_stored_photo(path);
    std::string dib(dib_size(photo), '\0');
    write_dib(photo, reinterpret_cast<std::uint8_t*>(dib.data()));
    const int width = photo.image.width(), height = photo.image.height();
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    const std::size_t at = 40 + stride * static_cast<std::size_t>(height - 1 - y) + 3 * x;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(dib[i]); };
    return qRgb(byte(at + 2), byte(at + 1), byte(at));
}

TEST(PhotoLook, TaggedColourPastesAsABrowserShowsIt) {
    struct Case {
        QColorSpace::NamedColorSpace space;
        Primaries primaries;
        double (*decode)(double);
        QRgb browser;  // what a colour-managed browser shows for (200, 100, 50)
    };
    const auto adobe_decode = [](double v) { return std::pow(v, 563.0 / 256); };
    const Case cases[] = {
        {QColorSpace::DisplayP3, P3, srgb_decode, qRgb(215, 93, 31)},
        {QColorSpace::AdobeRgb, ADOBE, adobe_decode, qRgb(227, 100, 42)},
    };
    TempDir dir;
    const QRgb stored = qRgb(200, 100, 50);
    for (const Case& c : cases) {
        const QRgb want = managed(stored, c.primaries, c.decode);
        ASSERT_TRUE(close_to(want, c.browser, 1));
        QImage image(40, 24, QImage::Format_RGB32);
        image.fill(stored);
        image.setColorSpace(c.space);
        for (const char* format : {"png", "jpg"}) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(c.space));
            const fs::path path = dir / (std::string("tagged.") + format);
            write_file(path, encode(image, format).toStdString());
            ASSERT_TRUE(QImage(QString::fromStdString(path.string())).colorSpace().isValid());
            EXPECT_TRUE(close_to(pasted(path).pixel(20, 12), want, 2));
            EXPECT_TRUE(close_to(dib_pixel(path, 20, 12), want, 2));
            EXPECT_TRUE(close_to(make_thumbnail(path, 16).pixel(8, 8), want, 2));
        }
    }
}

TEST(PhotoLook, UntaggedAndSrgbPhotosKeepTheirValues) {
    TempDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    write_file(dir / "plain.png", encode(image, "png").toStdString());
    image.setColorSpace(QColorSpace::SRgb);
    write_file(dir / "srgb.png", encode(image, "png").toStdString());
    for (const char* name : {"plain.png", "srgb.png"}) {
        EXPECT_EQ(pasted(dir / name).pixel(4, 4), qRgb(200, 100, 50)) << name;
        EXPECT_EQ(make_thumbnail(dir / name, 8).pixel(4, 4), qRgb(200, 100, 50)) << name;
    }
}

// Transparent parts paste as the white page they are shown on, not as the colour their
// transparent bytes hold, in the PNG and in the bitmap alike.
TEST(PhotoLook, TransparencyIsCompositedOntoWhite) {
    TempDir dir;
    write_file(dir / "photo.png", transparent_png().toStdString());
    const QImage png = pasted(dir / "photo.png");
    EXPECT_FALSE(png.hasAlphaChannel());
    struct Probe {
        int x, y;
        QRgb want;
    };
    const Probe probes[] = {{0, 0, qRgb(255, 255, 255)},   // fully transparent blue
                            {12, 4, qRgb(255, 127, 127)},  // half-transparent red
                            {4, 4, qRgb(0, 255, 0)}};
    for (const Probe& p : probes) {
        EXPECT_TRUE(close_to(png.pixel(p.x, p.y), p.want, 1)) << p.x << "," << p.y;
        EXPECT_TRUE(close_to(dib_pixel(dir / "photo.png", p.x, p.y), p.want, 1));
    }
    // A fully transparent black photo, as premultiplied writers leave it, is white too.
    QImage clear(6, 6, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    write_file(dir / "clear.png", encode(clear, "png").toStdString());
    EXPECT_EQ(pasted(dir / "clear.png").pixel(3, 3), qRgb(255, 255, 255));
}

// Little-endian fields of WebP's chunks.
QByteArray le(std::uint32_t value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>(value >> (8 * i)));
    return out;
}

QByteArray chunk(const char* type, const QByteArray& body) {
    QByteArray out = QByteArray(type, 4) + le(static_cast<std::uint32_t>(body.size()), 4) + body;
    if (body.size() % 2) out.append('\0');
    return out;
}

// An animated WebP whose 128 x 128 canvas says it has no alpha and whose one frame covers
// only a 16 x 16 square at (32, 48): the frame is Qt's own lossless encoding of `frame`.
QByteArray partial_canvas_webp(const QImage& frame) {
    QByteArray still;
    QBuffer buffer(&still);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(frame.save(&buffer, "webp", 100));
    const QByteArray vp8l = still.mid(12);  // the 'VP8L' chunk after the RIFF header
    EXPECT_EQ(vp8l.left(4), "VP8L");
    const QByteArray vp8x = le(0x02, 1) + le(0, 3) + le(127, 3) + le(127, 3);  // animation only
    const QByteArray anim = le(0xFFFFFFFF, 4) + le(0, 2);
    const QByteArray anmf =
        le(32 / 2, 3) + le(48 / 2, 3) + le(15, 3) + le(15, 3) + le(100, 3) + le(0, 1) + vp8l;
    const QByteArray body =
        "WEBP" + chunk("VP8X", vp8x) + chunk("ANIM", anim) + chunk("ANMF", anmf);
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// The reader leaves the canvas outside the first frame as whatever memory held before: a
// photo decoded just before, filled with a pattern, must not show through.
TEST(PhotoLook, AnAnimationsUndefinedCanvasHoldsNoOtherPhotosBytes) {
    if (!QImageReader::supportedImageFormats().contains("webp")) GTEST_SKIP() << "no WebP";
    TempDir dir;
    const QRgb pattern = qRgb(0x70, 0x61, 0x74);  // "pat"
    QImage earlier(128, 128, QImage::Format_ARGB32);
    earlier.fill(pattern);
    write_file(dir / "earlier.png", encode(earlier, "png").toStdString());
    QImage frame(16, 16, QImage::Format_RGB32);
    frame.fill(qRgb(0, 0, 200));
    write_file(dir / "partial.webp", partial_canvas_webp(frame).toStdString());

    for (int round = 0; round < 3; ++round) {
        (void)read_stored_photo(dir / "earlier.png");
        const QImage png = pasted(dir / "partial.webp");
        ASSERT_EQ(png.size(), QSize(128, 128));
        int foreign = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const bool inside = x >= 32 && x < 48 && y >= 48 && y < 64;
                const QRgb want = inside ? qRgb(0, 0, 200) : qRgb(255, 255, 255);
                if (!close_to(png.pixel(x, y), want, 2)) ++foreign;
            }
        EXPECT_EQ(foreign, 0) << "pixels not from this photo, round " << round;

        (void)read_stored_photo(dir / "earlier.png");
        const QImage thumb = make_thumbnail(dir / "partial.webp", 128);
        ASSERT_EQ(thumb.size(), QSize(128, 128));
        EXPECT_EQ(qAlpha(thumb.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(thumb.pixel(100, 100)), 0);
        EXPECT_TRUE(close_to(thumb.pixel(40, 56), qRgb(0, 0, 200), 2));
    }
}

}  // namespace
}  // namespace zantrel
