// Thumbnails of large progressive JPEGs come from the DC coefficients of their first scans:
// they must look as the photo decoded whole and reduced does.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "imaging/jpeg_dc_read.hpp"
#include "imaging/thumbnail.hpp"
#include "support/temp_dir.hpp"

// After <cstdio>: libjpeg's header needs FILE.
#include <jpeglib.h>

namespace zantrel {
namespace {

// Smooth colour with large shapes, which an eighth-size reading keeps.
QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The disc's radius is a third of the height: about 266 pixels for 1200x800. Its
            // outline is the one sharp edge in the picture.
            const bool disc =
                (x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) <
                height * height / 9;
            image.setPixel(
                x, y, disc ? qRgb(240, 200, 30) : qRgb(x * 255 / width, y * 255 / height, 120));
        }
    return image;
}

// `image` as a progressive JPEG made by libjpeg with the given sampling and restarts.
QByteArray libjpeg_progressive(const QImage& image, int chroma_h, int chroma_v, bool grey,
                               unsigned restart_rows) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null, libjpeg allocates the buffer itself and leaves it to the caller to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its settings from in_color_space and resets the sampling factors, so it has to run
    // after the first and before the second are set.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    // With chroma fixed at 1x1, the luma factors name the sampling: 1x1 is 4:4:4, 2x1 is 4:2:2 and
    // 2x2 is 4:2:0. A grey image has a single component and keeps the defaults.
    if (!grey) {
        info.comp_info[0].h_samp_factor = chroma_h;
        info.comp_info[0].v_samp_factor = chroma_v;
        for (int c = 1; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    // Counted in rows of MCUs, not pixels; 0 writes no restart markers.
    info.restart_in_rows = static_cast<int>(restart_rows);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(image.width()));
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        const QRgb* source = reinterpret_cast<const QRgb*>(
            image.constScanLine(static_cast<int>(info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            // Grey samples fill only the first third of the row buffer, which is sized for three
            // channels.
            if (grey) {
                row[x] = static_cast<unsigned char>(qGray(source[x]));
                continue;
            }
            row[3 * x] = static_cast<unsigned char>(qRed(source[x]));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(source[x]));
            row[3 * x + 2] = static_cast<unsigned char>(qBlue(source[x]));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied only after jpeg_finish_compress, which flushes the last bytes and sets the final
    // address and size. jpeg_destroy_compress doesn't release this buffer, so it is freed by hand
    // below.
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return out;
}

// The thumbnail the slow way: the whole photo decoded by Qt, cut and reduced.
QImage reference(const QByteArray& jpeg, int side) {
    QImage whole = QImage::fromData(jpeg, "JPEG");
    whole.convertToColorSpace(QColorSpace::SRgb);
    // The centred square: 1200x800 gives 800x800 from x = 200, reduced to 72 about eleven times.
    const int shortest = std::min(whole.width(), whole.height());
    return whole
        .copy((whole.width() - shortest) / 2, (whole.height() - shortest) / 2, shortest, shortest)
        .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Each case is compared with reference() channel by channel, with one limit on the mean error and
// another on the number of large errors.
TEST(JpegDcRead, ProgressiveThumbnailsLookAsTheWholePhotoReduced) {
    // At an eighth this is 150x100, so the short side still exceeds the 72 pixels asked for.
    const QImage source = picture(1200, 800);
    QImage tagged = source;
    // Only labels the pixels as Display P3 without changing them, so a thumbnail that ignored the
    // profile would differ in colour from the reference, which converts to sRGB.
    tagged.setColorSpace(QColorSpace::DisplayP3);
    QByteArray qt_progressive;
    {
        QBuffer buffer(&qt_progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.setQuality(92);
        ASSERT_TRUE(writer.write(tagged));
    }
    const struct {
        const char* name;
        QByteArray jpeg;
    } cases[] = {
        {"4:4:4", libjpeg_progressive(source, 1, 1, false, 0)},
        {"4:2:0 with restarts", libjpeg_progressive(source, 2, 2, false, 3)},
        {"4:2:2", libjpeg_progressive(source, 2, 1, false, 1)},
        {"grey", libjpeg_progressive(source, 1, 1, true, 0)},
        {"Qt's, tagged P3", qt_progressive},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows that the DC reader accepts this file. Without it, a thumbnail made by decoding the
        // whole photo could pass the comparison unnoticed.
        ASSERT_FALSE(read_jpeg_dc(std::string_view(c.jpeg.constData(),
                                                   static_cast<std::size_t>(c.jpeg.size())))
                         .isNull());
        const auto path = dir / "photo.jpg";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // make_thumbnail opens it; each case overwrites the one before.
        std::ofstream(path, std::ios::binary).write(c.jpeg.constData(), c.jpeg.size());
        const QImage thumb = make_thumbnail(path, 72), want = reference(c.jpeg, 72);
        // Checked before the loops, which read both images at the same 72x72 positions.
        ASSERT_EQ(thumb.size(), QSize(72, 72));
        ASSERT_EQ(want.size(), QSize(72, 72));
        long total = 0;
        int far = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 72; ++x) {
                const QRgb a = thumb.pixel(x, y), b = want.pixel(x, y);
                for (const int d :
                     {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    total += std::abs(d);
                    far += std::abs(d) > 24;
                }
            }
        // There are 72 * 72 * 3 = 15552 channel values, so the sum of differences must stay below
        // 46656, and fewer than 311 values may be off by more than 24.
        EXPECT_LT(static_cast<double>(total) / (72 * 72 * 3), 3.0);
        EXPECT_LT(far, 72 * 72 * 3 / 50);  // only along the disc's edge
    }
}

// A baseline JPEG, a progressive one cut inside its first scan and data that isn't JPEG are
// left to Qt's reader.
TEST(JpegDcRead, AnythingElseIsLeftToQt) {
    const QImage source = picture(160, 96);
    QByteArray baseline;
    {
        QBuffer buffer(&baseline);
        buffer.open(QIODevice::WriteOnly);
        // QImage::save writes a baseline JPEG unless progressive writing is asked for, as the
        // other test does through QImageWriter.
        ASSERT_TRUE(source.save(&buffer, "JPEG"));
    }
    const QByteArray progressive = libjpeg_progressive(source, 2, 2, false, 0);
    // The explicit length 6 is needed because the bytes include a NUL, where the constructor would
    // otherwise stop. A null image is the reader's way to decline, and none of these inputs may
    // crash it or give a picture.
    for (const QByteArray& data :
         {baseline, progressive.left(300), QByteArray("\xFF\xD8\xFF\xC2\x00\x02", 6),
          QByteArray("not a photo")})
        EXPECT_TRUE(
            read_jpeg_dc(std::string_view(data.constData(), static_cast<std::size_t>(data.size())))
                .isNull());
}

}  // namespace
}  // namespace zantrel
