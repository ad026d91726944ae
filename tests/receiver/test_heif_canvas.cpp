// What decoding a HEIF's primary image would cost, read from the boxes alone: the canvas of a
// grid or overlay, and the coded pixels of every image it uses, with the limits on items,
// tile references and coded sizes that keep libheif from ever being given more.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "receiver/heif/heif_canvas.hpp"
#include "receiver/heif_test_files.hpp"

namespace zantrel {
namespace {

using namespace heif_files;

HeifCanvas canvas_of(const std::string& file) {
    return heif_primary_canvas(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

bool within_limits(const std::string& file) {
    return heif_within_limits(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

Item overlay(std::uint64_t width, std::uint64_t height, std::vector<std::uint64_t> inputs) {
    std::string data = be(0, 1) + be(0, 1) + std::string(8, '\0') + be(width, 2) + be(height, 2);
    for (std::size_t i = 0; i < inputs.size(); ++i) data += be(0, 2) + be(0, 2);
    return Item{"iovl", data, {ispe(width, height)}, std::move(inputs), {}};
}

// A grid of `rows` x `columns` tiles, each item 2 onwards as `tile`, on a canvas they fill.
std::string tiled(int rows, int columns, const Item& tile, std::uint64_t side) {
    std::vector<Item> items{grid(rows, columns, side * columns, side * rows, {})};
    for (int i = 0; i < rows * columns; ++i) {
        items.front().inputs.push_back(static_cast<std::uint64_t>(i) + 2);
        items.push_back(tile);
    }
    return heif_file(items);
}

TEST(HeifCanvasTest, GridAndOverlayCanvasesAreRead) {
    const Item tile = coded_item(512, 512);
    const struct {
        const char* label;
        std::string file;
        std::uint64_t width, height;
    } cases[] = {
        {"grid, 16-bit sizes", heif_file({grid(1, 2, 1000, 500, {2, 3}), tile, tile}), 1000, 500},
        {"grid, 32-bit sizes",
         heif_file(
             {Item{"grid", grid_data(1, 1, 512, 300, true), {ispe(512, 300)}, {2}, {}}, tile}),
         512, 300},
        {"overlay", heif_file({overlay(300, 200, {2}), tile}), 300, 200},
    };
    for (const auto& c : cases) {
        const HeifCanvas canvas = canvas_of(c.file);
        EXPECT_TRUE(canvas.derived) << c.label;
        ASSERT_TRUE(canvas.width && canvas.height) << c.label;
        EXPECT_EQ(*canvas.width, c.width) << c.label;
        EXPECT_EQ(*canvas.height, c.height) << c.label;
    }
}

TEST(HeifCanvasTest, PlainImagesHaveNoCanvasAndBrokenBoxesGiveNone) {
    const HeifCanvas coded = canvas_of(heif_file({coded_item(64, 48)}));
    EXPECT_FALSE(coded.derived);
    EXPECT_FALSE(coded.width);
    EXPECT_EQ(coded.input_pixels, 64u * 48u);
    // A grid whose data is cut short: derived, but without a size, which the check refuses.
    Item cut = grid(1, 1, 64, 64, {2});
    cut.data.resize(3);
    const HeifCanvas short_grid = canvas_of(heif_file({cut, coded_item(64, 64)}));
    EXPECT_TRUE(short_grid.derived);
    EXPECT_FALSE(short_grid.width);
    // Boxes that claim more than the data holds are never followed.
    const std::string file = heif_file({grid(1, 1, 64, 64, {2}), coded_item(64, 64)});
    for (std::size_t keep = 0; keep < file.size(); keep += 7)
        EXPECT_FALSE(canvas_of(file.substr(0, keep)).input_pixels) << keep;
}

// Every coded image is decoded at its coded size, each time it is used, through grids of grids
// and alpha planes too; an image whose size or parameters can't be found leaves nothing.
TEST(HeifCanvasTest, CodedPixelsAreSummedForEveryDecode) {
    const Item tile = coded_item(512, 512);
    // Coded at 520 x 512, the conformance window crops it to the declared 512 x 512.
    const Item padded = coded_item(512, 512, hevc_sps(520, 512, 8, 0));
    Item alpha = coded_item(512, 512);
    alpha.properties.push_back(full_box("auxC", 0, std::string("urn:mpeg:hevc:2015:auxid:1", 27)));
    alpha.aux_of = 1;
    Item depth = alpha;
    depth.properties.back() = full_box("auxC", 0, std::string("urn:com:example:depth", 22));
    Item unsized = tile;
    unsized.properties.pop_back();
    Item no_config = tile;
    no_config.properties.erase(no_config.properties.begin());
    const std::uint64_t tile_pixels = 512 * 512;
    const struct {
        const char* label;
        std::string file;
        std::optional<std::uint64_t> pixels;
    } cases[] = {
        {"four tiles", tiled(2, 2, tile, 512), 4 * tile_pixels},
        {"four tiles coded wider", tiled(2, 2, padded, 512), 4 * 520 * 512},
        {"an overlay of two images", heif_file({overlay(600, 600, {2, 3}), tile, tile}),
         2 * tile_pixels},
        {"a plain image and its alpha plane", heif_file({tile, alpha}), 2 * tile_pixels},
        {"a plain image and its depth map, which isn't decoded", heif_file({tile, depth}),
         tile_pixels},
        {"a grid of grids, whose canvases count too",
         heif_file({grid(1, 2, 1024, 512, {2, 3}), grid(1, 1, 512, 512, {4}),
                    grid(1, 1, 512, 512, {4}), tile}),
         4 * tile_pixels},
        {"a tile without a size", heif_file({grid(1, 2, 1024, 512, {2, 3}), tile, unsized}),
         std::nullopt},
        {"a tile without parameter sets",
         heif_file({grid(1, 2, 1024, 512, {2, 3}), tile, no_config}), std::nullopt},
        {"a tile that isn't an item", heif_file({grid(1, 2, 1024, 512, {2, 9}), tile}),
         std::nullopt},
        {"no tiles", heif_file({grid(1, 1, 512, 512, {})}), std::nullopt},
        {"a grid made of itself", heif_file({grid(1, 1, 512, 512, {1})}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(canvas_of(c.file).input_pixels, c.pixels) << c.label;
}

// The coded picture must be the declared one: what the parameter sets declare, in the
// configuration or in the data, is what the decoder allocates.
TEST(HeifCanvasTest, CodedSizesOtherThanTheDeclaredOnesAreRefused) {
    Item inline_sps = coded_item(64, 64);
    const std::string big_sps = hevc_sps(8192, 8192);
    inline_sps.data = coded_picture(be(big_sps.size(), 4) + big_sps);
    Item no_picture = coded_item(64, 64);
    const std::string small_sps = hevc_sps(64, 64);
    no_picture.data = be(small_sps.size(), 4) + small_sps;
    Item cut_data = coded_item(64, 64);
    cut_data.data.pop_back();
    const struct {
        const char* label;
        Item tile;
    } refused[] = {
        {"declared 64 x 64, coded 8192 x 8192", coded_item(64, 64, big_sps)},
        {"declared 64 x 64, coded 16384 x 16384", coded_item(64, 64, hevc_sps(16384, 16384))},
        {"a larger SPS in the data", inline_sps},
        {"coded smaller", coded_item(64, 64, hevc_sps(56, 64))},
        {"cropped to another size", coded_item(64, 64, hevc_sps(128, 64, 32, 0))},
        {"cropped by more than a coding block", coded_item(64, 64, hevc_sps(192, 64, 128, 0))},
        {"no coded picture", no_picture},
        {"a NAL unit longer than the data", cut_data},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(canvas_of(tiled(8, 8, c.tile, 64)).input_pixels);
        EXPECT_FALSE(within_limits(tiled(8, 8, c.tile, 64)));
    }
    EXPECT_TRUE(within_limits(tiled(8, 8, coded_item(64, 64), 64)));
}

// A crop ('clap') keeps a little of a picture that is still decoded whole: the coded size is
// what the pixel limit counts.
TEST(HeifCanvasTest, CropsCountTheWholeCodedPicture) {
    const std::string clap = box("clap", be(16, 4) + be(1, 4) + be(16, 4) + be(1, 4) + be(0, 4) +
                                             be(1, 4) + be(0, 4) + be(1, 4));
    Item huge = coded_item(16384, 16384);
    huge.properties.push_back(clap);
    EXPECT_EQ(canvas_of(heif_file({huge})).input_pixels, std::uint64_t{16384} * 16384);
    EXPECT_FALSE(within_limits(heif_file({huge})));
    Item small = coded_item(4000, 3000);
    small.properties.push_back(clap);
    EXPECT_TRUE(within_limits(heif_file({small})));
    // Two crops of one item: libheif refuses to decode it.
    small.properties.push_back(clap);
    EXPECT_FALSE(within_limits(heif_file({small})));
}

TEST(HeifCanvasTest, ItemCountIsBounded) {
    const auto with_items = [](std::size_t count) {
        std::vector<Item> items{coded_item(64, 64)};
        items.resize(count, Item{"Exif", "exif", {}, {}, {}});
        return heif_file(items);
    };
    EXPECT_TRUE(within_limits(with_items(1024)));
    EXPECT_FALSE(within_limits(with_items(1025)));
    EXPECT_FALSE(within_limits(with_items(19990)));
}

TEST(HeifCanvasTest, TileReferencesAreBounded) {
    const Item tile = coded_item(64, 64);
    // A grid needs exactly rows x columns tiles.
    EXPECT_FALSE(within_limits(heif_file({grid(2, 2, 128, 128, {2, 3, 4}), tile, tile, tile})));
    EXPECT_FALSE(within_limits(heif_file({grid(1, 2, 128, 64, {2, 3, 2}), tile, tile})));
    // One tile used in every place of a small grid decodes; used thousands of times, libheif
    // gives up on it.
    EXPECT_TRUE(
        within_limits(heif_file({grid(4, 4, 256, 256, std::vector<std::uint64_t>(16, 2)), tile})));
    EXPECT_FALSE(within_limits(
        heif_file({grid(64, 64, 4096, 4096, std::vector<std::uint64_t>(4096, 2)), tile})));
}

}  // namespace
}  // namespace zantrel
