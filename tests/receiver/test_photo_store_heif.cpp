// HEIF uploads whose decode would cost far more than their declared size: refused at the
// check, before libheif has parsed them, with the check's fixed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failures.hpp"
#include "receiver/heif_test_files.hpp"
#include "receiver/photo_store.hpp"
#include "receiver/test_photo_store_images.hpp"

namespace zantrel {
namespace {

namespace img = test_images;
using namespace heif_files;

const std::string BAD_DATA = "Dữ liệu ảnh không hợp lệ";

class HeifStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        img::ensure_qt_app();
        heif_loaded_ = init_receiver(img::plugin_root());
    }
    void SetUp() override {
        if (!heif_loaded_) GTEST_SKIP() << "the HEIF plugin did not load";
    }

    // check_photo's refusal, or "accepted".
    static std::string verdict(const std::string& data) {
        try {
            check_photo(data);
        } catch (const InvalidPhotoError& e) {
            return e.what();
        }
        return "accepted";
    }

    static inline bool heif_loaded_ = false;
};

std::string be32(std::uint32_t v) {
    return be(v, 4);
}

// The encoder writes a 601 x 400 photo as a grid of one tile coded at 602 x 400. Declared
// 64 x 64 throughout, the old check counted 4,096 pixels, while the paste decoded the whole
// tile: the picture's own parameters now decide.
TEST_F(HeifStoreTest, TilesCodedLargerThanDeclaredAreRefused) {
    const std::string heif = img::heif(601, 400);
    if (heif.empty()) GTEST_SKIP() << "libheif here has no HEVC encoder to make a HEIF";
    ASSERT_EQ(verdict(heif), "accepted");
    std::string small = heif;
    int sizes = 0;
    for (std::size_t at = small.find("ispe"); at != std::string::npos;
         at = small.find("ispe", at + 4), ++sizes)
        small.replace(at + 8, 8, be32(64) + be32(64));
    // The grid's canvas, in 'idat': version, flags, rows - 1, columns - 1, width, height.
    const std::size_t canvas = small.find(std::string("idat") + std::string(4, '\0'));
    ASSERT_NE(canvas, std::string::npos);
    small.replace(canvas + 8, 4, be(64, 2) + be(64, 2));
    ASSERT_EQ(sizes, 2);
    EXPECT_EQ(verdict(small), BAD_DATA);
}

// Built box by box; the checks never decode, so the coded data needn't be real.
TEST_F(HeifStoreTest, DecodesBeyondTheDeclaredSizeAreRefused) {
    const std::string clap = box(
        "clap", be32(16) + be32(1) + be32(16) + be32(1) + be32(0) + be32(1) + be32(0) + be32(1));
    Item cropped = coded_item(16384, 16384);
    cropped.properties.push_back(clap);
    std::vector<Item> many{coded_item(64, 64)};
    many.resize(5000, Item{"Exif", "exif", {}, {}, {}});
    const Item tile = coded_item(64, 64);
    std::vector<Item> coded_big{grid(8, 8, 512, 512, {})};
    for (std::uint64_t i = 0; i < 64; ++i) {
        coded_big.front().inputs.push_back(i + 2);
        coded_big.push_back(coded_item(64, 64, hevc_sps(8192, 8192)));
    }
    const struct {
        const char* label;
        std::string file;
        std::string expected;
    } cases[] = {
        {"a plain 64 x 64 image", heif_file({tile}), "accepted"},
        {"a 2 x 2 grid", heif_file({grid(2, 2, 128, 128, {2, 3, 4, 5}), tile, tile, tile, tile}),
         "accepted"},
        {"a 16 x 16 crop of a 16384 x 16384 picture", heif_file({cropped}), BAD_DATA},
        {"5,000 hidden items", heif_file(many), BAD_DATA},
        {"64 tiles declared 64 x 64, coded 8192 x 8192", heif_file(coded_big), BAD_DATA},
        {"one tile used 4,096 times",
         heif_file({grid(64, 64, 4096, 4096, std::vector<std::uint64_t>(4096, 2)), tile}),
         BAD_DATA},
    };
    for (const auto& c : cases) EXPECT_EQ(verdict(c.file), c.expected) << c.label;
}

}  // namespace
}  // namespace zantrel
