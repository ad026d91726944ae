// The recent photos' thumbnails: only the centred square of the shorter side is ever cut and
// only ever scaled down, so the work and memory follow the thumbnail, not the photo's shape.
// Memory is read as the peak of a child process that makes one thumbnail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColorSpace>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>

#include "imaging/thumbnail.hpp"

namespace zantrel {
namespace {

// A PNG of `width` x `height` with a red left or top half and a blue other half.
std::filesystem::path two_halves(const QTemporaryDir& dir, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (width >= height ? x < width / 2 : y < height / 2)
                image.setPixel(x, y, qRgb(255, 0, 0));
    const QString path = dir.filePath(QString("%1x%2.png").arg(width).arg(height));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
}

TEST(ThumbnailTest, TheCentredSquareIsCutAndOnlyScaledDown) {
    QTemporaryDir dir;
    const struct {
        int width, height;
        QSize expected;
    } cases[] = {
        {400, 400, {72, 72}},  {2000, 100, {72, 72}},
        {100, 2000, {72, 72}}, {40, 30, {30, 30}},  // smaller than the tile: kept as it is
        {4, 100'000, {4, 4}},
    };
    for (const auto& c : cases) {
        const QImage thumb = make_thumbnail(two_halves(dir, c.width, c.height), 72);
        EXPECT_EQ(thumb.size(), c.expected) << c.width << "x" << c.height;
    }
    // The square straddles the middle: both halves show.
    const QImage wide = make_thumbnail(two_halves(dir, 2000, 100), 72);
    EXPECT_EQ(qRed(wide.pixel(10, 36)), 255);
    EXPECT_EQ(qBlue(wide.pixel(62, 36)), 255);
    EXPECT_TRUE(make_thumbnail(dir.filePath("missing.png").toStdString(), 72).isNull());
    EXPECT_EQ(thumbnail_placeholder(72).size(), QSize(72, 72));
}

// A 16-bit PNG is read row by row at the thumbnail's size, an 8-bit one by Qt's reader: both
// must look as the photo decoded whole and reduced does, with its alpha and colour space.
TEST(ThumbnailTest, PngsReadByRowsLookAsTheWholePhotoReduced) {
    QTemporaryDir dir;
    QImage picture(600, 300, QImage::Format_RGBA64);
    picture.fill(QColor(200, 100, 50));
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) picture.setPixelColor(x, y, QColor(0, 0, 255));
    for (int y = 0; y < 40; ++y)
        for (int x = 150; x < 250; ++x) picture.setPixelColor(x, y, QColor(0, 255, 0, 0));
    picture.setColorSpace(QColorSpace::DisplayP3);
    QImage whole = picture.convertToFormat(QImage::Format_ARGB32);
    whole.convertToColorSpace(QColorSpace::SRgb);
    const QImage want =
        whole.copy(150, 0, 300, 300).scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString wide = dir.filePath("wide.png"), narrow = dir.filePath("narrow.png");
    ASSERT_TRUE(picture.save(wide, "PNG"));
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_ARGB32).save(narrow, "PNG"));
    for (const QString& path : {wide, narrow}) {
        SCOPED_TRACE(path.toStdString());
        const QImage got = make_thumbnail(path.toStdString(), 72);
        ASSERT_EQ(got.size(), QSize(72, 72));
        for (const QPoint p : {QPoint(4, 2), QPoint(20, 40), QPoint(60, 40), QPoint(60, 4)}) {
            const QRgb x = got.pixel(p), y = want.pixel(p);
            EXPECT_NEAR(qAlpha(x), qAlpha(y), 3) << p.x() << "," << p.y();
            if (qAlpha(y) == 0) continue;
            EXPECT_NEAR(qRed(x), qRed(y), 3) << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(x), qGreen(y), 3) << p.x() << "," << p.y();
            EXPECT_NEAR(qBlue(x), qBlue(y), 3) << p.x() << "," << p.y();
        }
        EXPECT_EQ(qAlpha(got.pixel(4, 2)), 0);
        EXPECT_NEAR(qRed(got.pixel(60, 40)), 215, 3);  // P3 (200, 100, 50) as sRGB
    }
}

// Peak resident memory, in MiB, of a child process that makes the thumbnail of `path`.
double child_peak_mib(const std::filesystem::path& path) {
    const pid_t pid = fork();
    if (pid == 0) _exit(make_thumbnail(path, 72).isNull() ? 1 : 0);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return usage.ru_maxrss / 1024.0;
}

TEST(ThumbnailTest, AThinPhotoCostsWhatItsPixelsDoNotItsShape) {
    QTemporaryDir dir;
    // 4 megapixels either way: decoded whole, 16 MB. Enlarging the whole thin photo before
    // the cut, as thumbnails once did, asked for gigabytes.
    const double thin = child_peak_mib(two_halves(dir, 4, 1'000'000));
    const double square = child_peak_mib(two_halves(dir, 2000, 2000));
    EXPECT_LT(thin, square + 64) << "thin " << thin << " MiB, square " << square << " MiB";
}

}  // namespace
}  // namespace zantrel
