// The recent photos' thumbnails: only the centred square of the shorter side is ever cut and
// only ever scaled down, so the work and memory follow the thumbnail, not the photo's shape.
// Memory is read as the peak of a child process that makes one thumbnail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
