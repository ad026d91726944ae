// The canvas of a HEIF primary image made of tiles or overlaid images, read from the boxes
// alone: the check refuses a canvas other than the image's declared size.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "receiver/heif/heif_canvas.hpp"

namespace zantrel {
namespace {

std::string be(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

std::string box(const std::string& type, const std::string& body) {
    return be(8 + body.size(), 4) + type + body;
}

std::string full_box(const std::string& type, int version, const std::string& body) {
    return box(type, be(version, 1) + be(0, 3) + body);
}

// A tile of a derived image: its item type and declared size ('ispe'); no size when both are 0.
struct Tile {
    std::string type = "hvc1";
    std::uint64_t width = 0, height = 0;
};

// A file whose primary item 1 has `type` and the data `item`, kept in 'idat' or, with
// `in_file`, after the 'meta' box at a file offset. `tiles` are items 2, 3, ... that item 1 is
// composed of, each with its size; `inputs` replaces the list of items it names.
std::string heif_file(const std::string& type, const std::string& item, bool in_file = false,
                      const std::vector<Tile>& tiles = {},
                      std::optional<std::vector<std::uint64_t>> inputs = std::nullopt) {
    const std::string ftyp = box("ftyp", std::string("heic") + be(0, 4) + "mif1heic");
    const std::string pitm = full_box("pitm", 0, be(1, 2));
    const auto infe = [](std::uint64_t id, const std::string& item_type) {
        return full_box("infe", 2, be(id, 2) + be(0, 2) + item_type + std::string(1, '\0'));
    };
    std::string entries = infe(1, type), ipco, ipma, dimg;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const std::uint64_t id = i + 2;
        entries += infe(id, tiles[i].type);
        dimg += be(id, 2);
        if (tiles[i].width == 0 && tiles[i].height == 0) continue;
        ipco += full_box("ispe", 0, be(tiles[i].width, 4) + be(tiles[i].height, 4));
        // Item, one association: the property just added (1-based, 7 bits, essential bit off).
        ipma += be(id, 2) + be(1, 1) + be(ipco.size() / 20, 1);
    }
    if (inputs) {
        dimg.clear();
        for (const std::uint64_t id : *inputs) dimg += be(id, 2);
    }
    const std::string iinf = full_box("iinf", 0, be(1 + tiles.size(), 2) + entries);
    std::string boxes;
    if (!tiles.empty()) {
        boxes += full_box("iref", 0, box("dimg", be(1, 2) + be(dimg.size() / 2, 2) + dimg));
        boxes +=
            box("iprp", box("ipco", ipco) + full_box("ipma", 0, be(ipma.size() / 4, 4) + ipma));
    }
    auto meta_with = [&](std::uint64_t offset) {
        const std::string iloc =
            full_box("iloc", 1,
                     be(0x44, 1) + be(0, 1) + be(1, 2) + be(1, 2) + be(in_file ? 0 : 1, 2) +
                         be(0, 2) + be(1, 2) + be(offset, 4) + be(item.size(), 4));
        return full_box("meta", 0, pitm + iinf + iloc + boxes + (in_file ? "" : box("idat", item)));
    };
    if (!in_file) return ftyp + meta_with(0);
    const std::size_t offset = ftyp.size() + meta_with(0).size();
    return ftyp + meta_with(offset) + item;
}

HeifCanvas canvas_of(const std::string& file) {
    return heif_primary_canvas(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

TEST(HeifCanvasTest, GridAndOverlayCanvasesAreRead) {
    const struct {
        const char* label;
        std::string file;
        std::uint64_t width, height;
    } cases[] = {
        {"grid, 16-bit sizes, in idat",
         heif_file("grid", be(0, 1) + be(0, 1) + be(1, 1) + be(1, 1) + be(64, 2) + be(48, 2)), 64,
         48},
        {"grid, 32-bit sizes, in the file",
         heif_file("grid", be(0, 1) + be(1, 1) + be(0, 1) + be(0, 1) + be(16384, 4) + be(16384, 4),
                   true),
         16384, 16384},
        {"overlay",
         heif_file("iovl", be(0, 1) + be(0, 1) + std::string(8, '\0') + be(300, 2) + be(200, 2) +
                               be(0, 2) + be(0, 2)),
         300, 200},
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
    const HeifCanvas coded = canvas_of(heif_file("hvc1", "coded data"));
    EXPECT_FALSE(coded.derived);
    EXPECT_FALSE(coded.width);
    // A grid whose data is cut short: derived, but without a size, which the check refuses.
    const HeifCanvas cut = canvas_of(heif_file("grid", be(0, 1) + be(0, 1) + be(0, 1)));
    EXPECT_TRUE(cut.derived);
    EXPECT_FALSE(cut.width);
    // Boxes that claim more than the data holds are never followed.
    std::string file = heif_file("grid", std::string(12, '\0'));
    for (std::size_t keep = 0; keep < file.size(); keep += 7)
        EXPECT_FALSE(canvas_of(file.substr(0, keep)).width) << keep;
}

// The tiles are all decoded whatever the canvas: their declared sizes are summed, through
// grids of grids too, and a tile whose size can't be found leaves the sum unknown.
TEST(HeifCanvasTest, TilePixelsAreSummedAtTheirDeclaredSizes) {
    const std::string grid_2x2 =
        be(0, 1) + be(0, 1) + be(1, 1) + be(1, 1) + be(1000, 2) + be(900, 2);
    const Tile tile{"hvc1", 512, 512}, huge{"hvc1", 16384, 16384}, unsized{"hvc1", 0, 0};
    const Tile nested{"grid", 0, 0};
    const struct {
        const char* label;
        std::string file;
        std::optional<std::uint64_t> pixels;
    } cases[] = {
        {"four 512 tiles", heif_file("grid", grid_2x2, false, {tile, tile, tile, tile}),
         4 * 512 * 512},
        {"four 16384 tiles on the same canvas",
         heif_file("grid", grid_2x2, true, {huge, huge, huge, huge}),
         std::uint64_t{4} * 16384 * 16384},
        {"an overlay of two images",
         heif_file("iovl", be(0, 1) + be(0, 1) + std::string(8, '\0') + be(300, 2) + be(200, 2),
                   false, {tile, huge}),
         std::uint64_t{512} * 512 + std::uint64_t{16384} * 16384},
        {"a tile without a size", heif_file("grid", grid_2x2, false, {tile, unsized}),
         std::nullopt},
        {"a tile that isn't an item",
         heif_file("grid", grid_2x2, false, {tile}, std::vector<std::uint64_t>{2, 9}),
         std::nullopt},
        {"no tiles", heif_file("grid", grid_2x2, false, {}), std::nullopt},
        {"a grid of a grid without tiles", heif_file("grid", grid_2x2, false, {nested}),
         std::nullopt},
        // Item 1 is made of item 1: the walk ends at its depth limit.
        {"a grid made of itself",
         heif_file("grid", grid_2x2, false, {tile}, std::vector<std::uint64_t>{1}), std::nullopt},
    };
    for (const auto& c : cases) {
        const HeifCanvas canvas = canvas_of(c.file);
        EXPECT_TRUE(canvas.derived && canvas.width) << c.label;
        EXPECT_EQ(canvas.input_pixels, c.pixels) << c.label;
    }
}

}  // namespace
}  // namespace zantrel
