#pragma once

#include <cstdint>

namespace zantrel {

// How the first IFD of a TIFF lays out its pixels, each field as the file gives it or as
// the standard defaults it when the tag is missing.
struct TiffLayout {
    std::uint64_t width = 0, height = 0;
    std::uint64_t bits = 1;           // BitsPerSample
    std::uint64_t samples = 1;        // SamplesPerPixel
    std::uint64_t compression = 1;    // 1 none
    std::uint64_t photometric = 0;    // 0 min-is-white; the standard has no default, readers do
    std::uint64_t planar = 1;         // PlanarConfiguration: 1 contiguous, 2 separate planes
    std::uint64_t sample_format = 1;  // 1 unsigned integer, 2 signed, 3 floating point
    std::uint64_t predictor = 1;
    bool tiled = false;
    std::uint64_t tile_width = 0, tile_height = 0;
};

// Whether Qt's TIFF reader (libtiff underneath) decodes this layout correctly: an allow-list
// of the layouts each tried and compared pixel for pixel; everything else is refused, since
// it would be saved and then fail or show garbage when pasted.
bool tiff_layout_decodes(const TiffLayout& layout);

}  // namespace zantrel
