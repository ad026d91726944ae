// The canvas of a HEIF primary image made of tiles or overlaid images, read from the boxes
// alone: the check refuses a canvas other than the image's declared size.
#include <gtest/gtest.h>

#include <string>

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

// A file whose primary item 1 has `type` and the data `item`, kept in 'idat' or, with
// `in_file`, after the 'meta' box at a file offset.
std::string heif_file(const std::string& type, const std::string& item, bool in_file = false) {
    const std::string ftyp = box("ftyp", std::string("heic") + be(0, 4) + "mif1heic");
    const std::string pitm = full_box("pitm", 0, be(1, 2));
    const std::string iinf =
        full_box("iinf", 0,
                 be(1, 2) + full_box("infe", 2, be(1, 2) + be(0, 2) + type + std::string(1, '\0')));
    auto meta_with = [&](std::uint64_t offset) {
        const std::string iloc =
            full_box("iloc", 1,
                     be(0x44, 1) + be(0, 1) + be(1, 2) + be(1, 2) + be(in_file ? 0 : 1, 2) +
                         be(0, 2) + be(1, 2) + be(offset, 4) + be(item.size(), 4));
        return full_box("meta", 0, pitm + iinf + iloc + (in_file ? "" : box("idat", item)));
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

}  // namespace
}  // namespace zantrel
