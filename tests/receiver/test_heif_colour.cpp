// A HEIC tagged Display P3, as the iPhone stores photos, pastes in sRGB as a colour-managed
// browser shows it, whether the tag is an ICC profile or nclx.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <cstdlib>
#include <fstream>

#include "imaging/clipboard_image.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"
#include "support/temp_dir.hpp"

namespace zantrel {
namespace {

namespace img = test_images;

TEST(HeifColour, DisplayP3PastesAsSrgb) {
    img::ensure_qt_app();
    if (!init_receiver(img::plugin_root())) GTEST_SKIP() << "no HEIF plugin";
    const std::uint8_t stored[3] = {200, 100, 50};
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const struct {
        const char* name;
        std::string data;
    } photos[] = {
        {"icc.heic", img::heif_tagged(64, 64, stored, p3.toStdString())},
        {"nclx.heic", img::heif_tagged(64, 64, stored, {})},
    };
    test::TempDir dir;
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.name);
        if (photo.data.empty()) GTEST_SKIP() << "no HEVC encoder";
        std::ofstream(dir / photo.name, std::ios::binary) << photo.data;
        const QRgb pixel = read_stored_photo(dir / photo.name).image.pixel(32, 32);
        // (215, 93, 31) in a browser; HEVC's rounding of a flat colour costs a few steps.
        EXPECT_NEAR(qRed(pixel), 215, 4);
        EXPECT_NEAR(qGreen(pixel), 93, 4);
        EXPECT_NEAR(qBlue(pixel), 31, 4);
    }
}

}  // namespace
}  // namespace zantrel
