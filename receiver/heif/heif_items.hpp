#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zantrel {

// libheif's work in reading a file grows with the square of its item count. A 48-megapixel
// phone photo has about 200 items (16 x 12 tiles of 512 x 512, the grid, a thumbnail, Exif,
// XMP, depth and gain maps); an 80-megapixel photo of such tiles has about 320.
inline constexpr std::size_t MAX_HEIF_ITEMS = 1024;
// Phones write one or two references ('iref' boxes) per item.
inline constexpr std::size_t MAX_HEIF_REFERENCE_BOXES = 4 * MAX_HEIF_ITEMS;

struct HeifSize {
    std::uint64_t width = 0, height = 0;
};

// One item of the file's 'meta' box, with what the decode walk needs of it.
struct HeifItem {
    std::string_view type;
    std::optional<HeifSize> ispe;
    // The body of its 'hvcC' property: [first, second) of the file.
    std::optional<std::pair<std::size_t, std::size_t>> hvcc;
    std::string_view aux_type;  // its 'auxC' property's type, without the terminating zero
    int rotations = 0, mirrors = 0, crops = 0;
    // Where its data lies, extent by extent, as [first, second) of the file.
    std::vector<std::pair<std::size_t, std::size_t>> extents;
    bool located = false;
    std::vector<std::uint64_t> inputs;       // 'dimg': the images it is composed of, in order
    std::vector<std::uint64_t> auxiliaries;  // items with an 'auxl' reference to it
};

struct HeifItems {
    std::uint64_t primary = 0;
    std::unordered_map<std::uint64_t, HeifItem> items;
};

// Reads the item table of the first 'meta' box. False when a box can't be followed, the primary
// item is missing, or a count is over the bounds above.
bool read_heif_items(const std::uint8_t* data, std::size_t size, HeifItems& out);

// The item's data, its extents one after another as the decoder gets them; `scratch` holds
// the bytes when there is more than one extent.
std::string_view heif_item_bytes(const std::uint8_t* data, const HeifItem& item,
                                 std::string& scratch);

}  // namespace zantrel
