// The clipboard's PNG: Up-filtered rows compressed in bands on several threads and joined
// into one zlib stream. libpng (strict about CRCs), zlib (checks the Adler-32) and Qt must
// all read it back to the upright, alpha-free pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "imaging/clipboard_image.hpp"
#include "imaging/clipboard_png.hpp"
#include "imaging/png_writer.hpp"
#include "platform/test_paste_support.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {
namespace {

QImage picture(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255, 128));
    return image;
}

QImage qt_read(const std::string& png) {
    QByteArray bytes(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

std::uint32_t be32(const std::string& data, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
    return v;
}

// The IDAT chunks' bodies joined: the zlib stream.
std::string zlib_stream(const std::string& png) {
    std::string stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0) stream += png.substr(at + 8, length);
        at += 12 + length;
    }
    return stream;
}

// zlib inflates the whole stream and checks its Adler-32; the rows come back unfiltered.
bool inflates_with_adler(const std::string& png, std::size_t raw_size) {
    const std::string stream = zlib_stream(png);
    std::string raw(raw_size + 1, '\0');
    uLongf length = static_cast<uLongf>(raw.size());
    const int result = uncompress(reinterpret_cast<Bytef*>(raw.data()), &length,
                                  reinterpret_cast<const Bytef*>(stream.data()),
                                  static_cast<uLong>(stream.size()));
    return result == Z_OK && length == raw_size;
}

// libpng's simplified reader as RGB: fails on any CRC or zlib error.
QImage libpng_read(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGB;
    QImage out(static_cast<int>(image.width), static_cast<int>(image.height),
               QImage::Format_RGB888);
    const bool ok = png_image_finish_read(&image, nullptr, out.bits(),
                                          static_cast<png_int_32>(out.bytesPerLine()), nullptr);
    png_image_free(&image);
    if (!ok || image.warning_or_error != 0) return {};
    return out.convertToFormat(QImage::Format_RGB32);
}

std::string library_name(DeflateLibrary library) {
    return library == DeflateLibrary::isal ? "ISA-L" : "zlib";
}

// Sizes of one pixel, one row, a 16-row stretch and one more, and pictures that span
// several bands of about 1 MiB with a last band that is cut short (1000 pixels a row:
// 352 rows a band, 1000 rows = 352 + 352 + 296), each with every deflate library built in
// and with one thread as well as several.
TEST(PngWriter, LibpngZlibAndQtReadThePixelsBack) {
    struct Case {
        int width, height;
        QImage::Format format;
    };
    for (const DeflateLibrary library : deflate_libraries()) {
        for (const unsigned threads : {1u, 3u}) {
            for (const Case& c :
                 {Case{1, 1, QImage::Format_RGB32}, Case{5, 3, QImage::Format_ARGB32},
                  Case{7, 17, QImage::Format_RGB888}, Case{1000, 1000, QImage::Format_RGB32},
                  Case{1203, 777, QImage::Format_ARGB32}}) {
                SCOPED_TRACE(library_name(library) + ", " + std::to_string(threads) + " threads, " +
                             std::to_string(c.width) + "x" + std::to_string(c.height));
                const QImage source = picture(c.width, c.height, c.format);
                const std::string png =
                    png_rgb(source, QImageIOHandler::TransformationNone, {library, threads});
                EXPECT_TRUE(check_png(png)) << "chunks and CRCs";
                ASSERT_EQ(png[25], 2) << "colour type RGB";
                EXPECT_TRUE(inflates_with_adler(
                    png, static_cast<std::size_t>(c.height) * (1 + 3 * c.width)));
                const QImage expected = source.convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(libpng_read(png), expected);
                const QImage back = qt_read(png);
                EXPECT_FALSE(back.hasAlphaChannel());
                EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), expected);
            }
        }
    }
}

TEST(PngWriter, PhotoLikeDataCompresses) {
    const QImage source = picture(800, 600, QImage::Format_RGB32);
    const std::string png = png_rgb(source);
    EXPECT_LT(png.size(), 800u * 600 * 3 / 4);
}

// Every EXIF orientation, turned while writing, gives the pixels of Qt's own upright image:
// a small picture and one that spans bands, whose sides are no multiple of 16 rows or of a
// band either way round.
TEST(PngWriter, TurnsEveryOrientationAsQtDoes) {
    QTemporaryDir dir;
    QImage small(24, 10, QImage::Format_RGB32);
    small.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) small.setPixel(x, y, qRgb(255, 0, 0));  // top left
    for (const QImage& picture : {small, picture(1037, 750, QImage::Format_RGB32)}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(picture.width()) + " wide, orientation " +
                         std::to_string(orientation));
            const QString path = dir.filePath(QString::number(orientation) + ".jpg");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(testing::jpeg_with_orientation(picture, orientation));
            file.close();
            const QImage upright = open_upright_rgb(path.toStdString());
            const std::string png = clipboard_png_file(path.toStdString());
            EXPECT_EQ(libpng_read(png), upright);
            EXPECT_EQ(qt_read(png).convertToFormat(QImage::Format_RGB32), upright);
            if (orientation >= 5) {
                EXPECT_EQ(upright.width(), picture.height());
            }
        }
    }
}

// Decoders that give packed 24-bit rows (the HEIF plugin's) are written from those rows as
// they are: the clipboard's PNG and the Windows bitmap hold the same bytes, for every turn,
// as from Qt's 32-bit form of the same picture.
TEST(PngWriter, PackedRowsWriteAsTheirThirtyTwoBitForm) {
    const QImage wide = picture(1037, 750, QImage::Format_RGB32);
    const QImage packed = wide.convertToFormat(QImage::Format_RGB888);
    for (int turn = 0; turn < 8; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const auto transformation = static_cast<QImageIOHandler::Transformations>(turn);
        EXPECT_EQ(png_rgb(packed, transformation), png_rgb(wide, transformation));
        const StoredPhoto from_packed{packed, transformation};
        const StoredPhoto from_wide{wide, transformation};
        ASSERT_EQ(dib_size(from_packed), dib_size(from_wide));
        std::string a(dib_size(from_packed), '\x55'), b(dib_size(from_wide), '\x55');
        write_dib(from_packed, reinterpret_cast<std::uint8_t*>(a.data()));
        write_dib(from_wide, reinterpret_cast<std::uint8_t*>(b.data()));
        EXPECT_EQ(a, b);
    }
}

}  // namespace
}  // namespace zantrel
