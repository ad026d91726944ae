// The TIFF layouts that the check accepts are the ones Qt's reader decodes right. Each row is
// written by ImageMagick from one picture; an accepted row must decode in Qt to what
// ImageMagick itself reads from the same file, a refused row must be refused by the check.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace img = test_images;

QImage picture(bool alpha) {
    QImage image(37, 23, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 255, alpha ? 40 + x * 5 : 255));
    return image;
}

// The largest difference of any channel between two images of the same size; 256 when the
// sizes differ.
int largest_difference(QImage a, QImage b) {
    if (a.size() != b.size()) return 256;
    a = a.convertToFormat(QImage::Format_ARGB32);
    b = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

bool convert(const QString& tool, const QStringList& args) {
    QProcess process;
    process.start(tool, args);
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

std::string read_all(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TiffLayoutsTest, AcceptedLayoutsDecodeRightAndTheOthersAreRefused) {
    img::ensure_qt_app();
    const QString tool = QStandardPaths::findExecutable("convert");
    if (tool.isEmpty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    QTemporaryDir dir;
    const QString opaque = dir.filePath("opaque.png"), alpha = dir.filePath("alpha.png");
    ASSERT_TRUE(picture(false).save(opaque) && picture(true).save(alpha));
    const QString grey = "-colorspace Gray", tiles = "-define tiff:tile-geometry=16x16";
    const struct {
        const char* label;
        bool with_alpha;
        QString options;
        bool accepted;
    } cases[] = {
        {"8-bit RGB", false, "-depth 8", true},
        {"16-bit RGB", false, "-depth 16", true},
        {"8-bit RGBA", true, "-depth 8", true},
        {"16-bit RGBA", true, "-depth 16", true},
        {"8-bit RGBA, associated alpha", true, "-depth 8 -define tiff:alpha=associated", true},
        {"8-bit RGB in planes", false, "-depth 8 -interlace Plane", true},
        {"16-bit RGB in planes", false, "-depth 16 -interlace Plane", false},
        {"8-bit RGBA in planes", true, "-depth 8 -interlace Plane", false},
        {"1-bit grey", false, "-monochrome", true},
        {"2-bit grey", false, grey + " -depth 2", true},
        {"4-bit grey", false, grey + " -depth 4", true},
        {"8-bit grey", false, grey + " -depth 8", true},
        {"16-bit grey", false, grey + " -depth 16", true},
        {"16-bit grey in planes", false, grey + " -depth 16 -interlace Plane", true},
        {"12-bit grey", false, grey + " -depth 12", false},
        {"24-bit grey", false, grey + " -depth 24", false},
        {"32-bit grey", false, grey + " -depth 32", false},
        {"32-bit float grey", false, grey + " -depth 32 -define quantum:format=floating-point",
         false},
        {"8-bit grey with alpha", true, grey + " -type GrayscaleAlpha -depth 8", false},
        {"4-bit RGB", false, "-depth 4", false},
        {"12-bit RGB", false, "-depth 12", false},
        {"32-bit integer RGB", false, "-depth 32", false},
        {"16-bit float RGB", false, "-depth 16 -define quantum:format=floating-point", true},
        {"32-bit float RGB", false, "-depth 32 -define quantum:format=floating-point", true},
        {"1-bit palette", false, "-colors 2 -type Palette", true},
        {"2-bit palette", false, "-colors 4 -type Palette -depth 2", true},
        {"4-bit palette", false, "-colors 16 -type Palette -depth 4", true},
        {"8-bit palette", false, "-type Palette -depth 8", true},
        {"8-bit CMYK", false, "-colorspace CMYK -depth 8", true},
        {"16-bit CMYK", false, "-colorspace CMYK -depth 16", false},
        {"8-bit CMYK with alpha", true, "-colorspace CMYK -depth 8", false},
        {"CIE L*a*b*", false, "-colorspace Lab -depth 8", false},
        {"YCbCr, uncompressed", false, "-colorspace YCbCr -define tiff:photometric=YCbCr -depth 8",
         false},
        {"JPEG, YCbCr", false, "-compress JPEG -depth 8", true},
        {"JPEG, RGB", false, "-compress JPEG -depth 8 -define tiff:photometric=rgb", true},
        {"JPEG, grey", false, grey + " -compress JPEG -depth 8", true},
        {"LZW", false, "-compress LZW -depth 8", true},
        {"LZW with predictor", false, "-compress LZW -depth 8 -define tiff:predictor=2", true},
        {"Deflate", false, "-compress Zip -depth 8", true},
        {"Deflate, 16-bit with predictor", false,
         "-compress Zip -depth 16 -define tiff:predictor=2", true},
        {"Deflate, float with predictor", false,
         "-compress Zip -depth 32 -define quantum:format=floating-point -define tiff:predictor=3",
         true},
        {"PackBits", false, "-compress RLE -depth 8", true},
        {"CCITT group 3", false, "-monochrome -compress Fax", true},
        {"CCITT group 4", false, "-monochrome -compress Group4", true},
        // Not in every build of the reader's library.
        {"LZMA", false, "-compress LZMA -depth 8", false},
        {"Zstandard", false, "-compress Zstd -depth 8", false},
        {"tiles of 16 x 16", false, "-depth 8 " + tiles, true},
        {"tiles of 16 x 16, 16-bit grey", false, grey + " -depth 16 " + tiles, true},
        {"tiles of 16 x 16, JPEG", false, "-compress JPEG -depth 8 " + tiles, true},
        {"tiles in planes", false, "-depth 8 -interlace Plane " + tiles, false},
        {"a tile larger than the image", false, "-depth 8 -define tiff:tile-geometry=64x64", false},
        {"BigTIFF", false, "-depth 8 -define tiff:format=big", true},
        {"big-endian", false, "-depth 8 -define tiff:endian=msb", true},
        {"bits filled from the least significant", false, "-depth 8 -define tiff:fill-order=lsb",
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString tiff = dir.filePath(QString("case-%1.tif").arg(index));
        const QString reference = dir.filePath(QString("case-%1.png").arg(index++));
        QStringList args{c.with_alpha ? alpha : opaque};
        args += c.options.split(' ', Qt::SkipEmptyParts);
        args += tiff;
        ASSERT_TRUE(convert(tool, args));
        const std::string data = read_all(tiff);
        EXPECT_EQ(check_tiff(data), c.accepted);
        if (!c.accepted) continue;
        try {
            EXPECT_EQ(check_photo(data), ".tif");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
        ASSERT_TRUE(convert(tool, {tiff, "-depth", "8", "PNG32:" + reference}));
        QImageReader reader(tiff, "tiff");
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
        // JPEG's rounding differs between the two readers by a step or two.
        EXPECT_LE(largest_difference(decoded, QImage(reference)), 3);
    }
}

}  // namespace
}  // namespace zantrel
