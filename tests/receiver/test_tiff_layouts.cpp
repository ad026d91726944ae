// The TIFF layouts that the check accepts are the ones Qt's reader decodes right. The rows of
// the first table are written by ImageMagick from one picture: an accepted row must decode in
// Qt to what ImageMagick itself reads from the same file, a refused row must be refused by
// the check. The second table's files are made by hand.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace img = test_images;

// Compares the verdicts of the TIFF check with what decoders make of the same bytes. In the first
// test a generated picture is saved as PNG, turned into a TIFF by an external tool, read back and
// judged; accepted files then go through the full photo check and a channel-by-channel comparison
// of two decodes. The second test writes minimal TIFFs from a layout description, so that
// dimensions and strip lengths can contradict each other. The 37 x 23 picture made here fills
// neither whole bytes at 1 bit per pixel nor whole 16 x 16 tiles, so uneven row ends and partial
// tiles occur too.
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
    // A channel can differ by 255 at the most, so 256 fails whatever limit a caller sets within
    // that range.
    if (a.size() != b.size()) return 256;
    // One common 8-bit format lets grey, palette and 16-bit decodes be compared channel by
    // channel. The images are taken by value, so the caller's stay as they were.
    a = a.convertToFormat(QImage::Format_ARGB32);
    b = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Alpha counts like a colour, so a decoder that drops it is noticed. Pixels (10, 20,
            // 30, 255) and (10, 23, 30, 254) give 3.
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

bool convert(const QString& tool, const QStringList& args) {
    QProcess process;
    process.start(tool, args);
    // False when the tool can't be started, runs past 60 seconds, crashes or reports an error. The
    // exit status is looked at before the code because the code means nothing after a crash.
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

std::string read_all(const QString& path) {
    // Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty string,
    // not an error.
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TiffLayoutsTest, AcceptedLayoutsDecodeRightAndTheOthersAreRefused) {
    img::ensure_qt_app();
    const QString tool = QStandardPaths::findExecutable("convert");
    if (tool.isEmpty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // The folder and the files of the cases below are removed when this object goes out of scope.
    QTemporaryDir dir;
    const QString opaque = dir.filePath("opaque.png"), alpha = dir.filePath("alpha.png");
    // PNG is lossless, so the tool starts from exactly the pixels made above.
    ASSERT_TRUE(picture(false).save(opaque) && picture(true).save(alpha));
    const QString grey = "-colorspace Gray", tiles = "-define tiff:tile-geometry=16x16";
    // `options` holds the tool's arguments as one text, and `accepted` decides both the verdict
    // expected and whether the file is decoded at all. A new row needs no other change.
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
        // The number is raised here, after its use in the TIFF's name, so both files of a case
        // share it.
        const QString reference = dir.filePath(QString("case-%1.png").arg(index++));
        QStringList args{c.with_alpha ? alpha : opaque};
        // There is no shell: the text is split at blanks, so "-depth 8" becomes two arguments, and
        // an option containing a blank would be torn apart. Source first and output last is the
        // order the tool expects.
        args += c.options.split(' ', Qt::SkipEmptyParts);
        args += tiff;
        // A layout that the tool can't write ends the whole test, not just this row, because
        // ASSERT returns from the function.
        ASSERT_TRUE(convert(tool, args));
        const std::string data = read_all(tiff);
        EXPECT_EQ(check_tiff(data), c.accepted);
        if (!c.accepted) continue;
        // check_photo reports a refusal by throwing. Caught here, it is recorded as a failure
        // under the row's label, and the remaining rows still run.
        try {
            EXPECT_EQ(check_photo(data), ".tif");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
        // PNG32 forces red, green, blue and alpha at 8 bits whatever the TIFF holds. Because the
        // reference comes from the TIFF and not from the source picture, what "-monochrome" or a
        // small palette loses isn't blamed on Qt.
        ASSERT_TRUE(convert(tool, {tiff, "-depth", "8", "PNG32:" + reference}));
        QImageReader reader(tiff, "tiff");
        const QImage decoded = reader.read();
        // A null image would reach the comparison as a mere difference of 256; stopping here gives
        // the reader's own message instead.
        ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
        // JPEG's rounding differs between the two readers by a step or two.
        EXPECT_LE(largest_difference(decoded, QImage(reference)), 3);
    }
}

// A little-endian TIFF of one strip holding `strip_bytes` bytes (of `strip`, or filler when
// it is empty), with the layout given.
struct TiffLayout {
    std::uint32_t width, height;
    // `bits` applies to each sample and is stored once, even with 3 or 4 samples.
    std::uint16_t bits, samples, photometric, sample_format, compression;
    // Goes into the file as the strip's length and sets the amount of filler. With a `strip`
    // given, it must equal that string's size, as nothing here compares them.
    std::uint32_t strip_bytes;
    std::string strip = {};
};

std::string tiny_tiff(const TiffLayout& l) {
    // Each entry is tag, type and value, in the rising tag order that TIFF requires. The 0 at 273
    // is replaced by the strip's offset when the entry is written. 278 gets the full height, which
    // puts all rows into one strip.
    const std::vector<std::array<std::uint32_t, 3>> entries = {
        {256, 4, l.width},        {257, 4, l.height},      {258, 3, l.bits},
        {259, 3, l.compression},  {262, 3, l.photometric}, {273, 4, 0},
        {277, 3, l.samples},      {278, 4, l.height},      {279, 4, l.strip_bytes},
        {339, 3, l.sample_format}};
    // Header, entry count, entries and the closing offset: 8 + 2 + 120 + 4 = 134. Taken from the
    // list's size, it follows when an entry is added.
    const std::uint32_t strip_at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::string out("II*\0\x08\0\0\0", 8);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& [tag, type, value] : entries) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        // Type 3 writes 2 bytes and the line below pads it with 2 more, so that each entry takes
        // 12 bytes; without the padding, later entries would be read from the wrong place.
        put(tag == 273 ? strip_at : value, type == 3 ? 2 : 4);
        if (type == 3) put(0, 2);
    }
    put(0, 4);
    // The strip must come directly after the directory, where the offset points. Only one of the
    // two appends adds bytes, since filler is used just when `strip` is empty.
    if (l.strip.empty()) out.append(l.strip_bytes, '\x55');
    return out + l.strip;
}

TEST(TiffLayoutsTest, HandMadeLayoutsTheReaderCantDecodeAreRefused) {
    constexpr std::uint16_t RGB = 2, CMYK = 5, UNSIGNED = 1, FLOAT = 3, PLAIN = 1, LZW = 5;
    constexpr std::uint16_t DEFLATE = 8;
    // A full 8-bit RGB strip is 100 x 100 x 3 = 30,000 bytes, so 15,000 holds 50 of the 100 rows.
    // The 16-bit CMYK strip is complete at 80,000, which leaves its layout as the reason for
    // refusal. At 8000 x 6000, 4 bytes per pixel make 192 million bytes and 16 make 768 million.
    // The LZW rows carry filler, so their verdicts can't depend on real pixels.
    const struct {
        const char* label;
        TiffLayout layout;
        bool accepted;
    } cases[] = {
        {"8-bit RGB, every row stored", {100, 100, 8, 3, RGB, UNSIGNED, PLAIN, 30'000}, true},
        {"8-bit RGB, rows cut short", {100, 100, 8, 3, RGB, UNSIGNED, PLAIN, 15'000}, false},
        {"8-bit CMYK", {100, 100, 8, 4, CMYK, UNSIGNED, PLAIN, 40'000}, true},
        {"16-bit CMYK", {100, 100, 16, 4, CMYK, UNSIGNED, PLAIN, 80'000}, false},
        // 48 MP: 8-bit fits Qt's allocation limit, 32-bit float needs 768 MB.
        {"8-bit RGB, 48 MP compressed", {8000, 6000, 8, 3, RGB, UNSIGNED, LZW, 1000}, true},
        {"float RGB, 48 MP compressed", {8000, 6000, 32, 3, RGB, FLOAT, LZW, 1000}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_tiff(tiny_tiff(c.layout)), c.accepted) << c.label;
    // A Deflate strip must inflate to every row it holds; the reader fails on one cut short.
    const auto deflated = [&](std::size_t rows) {
        // A row is 10 pixels of 3 bytes, so 10 rows inflate to 300 bytes and 5 rows to 150, while
        // the layout declares 10 rows in both cases. The stored length matches the stream, so the
        // shortage shows only on inflating. mid(4) drops the length that qCompress puts in front.
        const std::string stream =
            qCompress(QByteArray(static_cast<int>(rows * 30), '\x55')).mid(4).toStdString();
        return tiny_tiff({10, 10, 8, 3, RGB, UNSIGNED, DEFLATE,
                          static_cast<std::uint32_t>(stream.size()), stream});
    };
    for (const auto& [rows, accepted] : {std::pair{10, true}, {5, false}}) {
        const std::string tiff = deflated(rows);
        EXPECT_EQ(check_tiff(tiff), accepted) << rows << " rows";
        // Qt decodes the same bytes, so the test fails if the check and the reader part ways in
        // either direction.
        EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(tiff), "TIFF").isNull(), !accepted)
            << rows << " rows: the decoder disagrees";
    }
}

}  // namespace
}  // namespace zantrel
