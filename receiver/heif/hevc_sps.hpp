#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zantrel {

// The picture size an HEVC sequence parameter set declares: the coded size, which the decoder
// allocates (a multiple of the coding block), and the size left after its conformance window,
// which is the picture it outputs.
struct HevcPictureSize {
    std::uint64_t coded_width = 0, coded_height = 0;
    std::uint64_t width = 0, height = 0;
};

// Reads the SPS NAL unit (with its two-byte header) of `size` bytes at `nal`, removing the
// emulation-prevention bytes. Empty when it is cut short, its window crops away the whole
// picture, or it declares temporal sub-layers, which no still image has and libheif misreads.
std::optional<HevcPictureSize> hevc_sps_size(const std::uint8_t* nal, std::size_t size);

// What a decoder is fed for one image: the parameter sets of the 'hvcC' configuration and
// the item's NAL units, each after a four-byte length.
struct HevcStream {
    std::vector<HevcPictureSize> sps;  // every SPS, in the configuration or in the data
    std::uint32_t pictures = 0;        // coded pictures (slices that begin a picture)
};

// The SPS of an 'hvcC' box body; empty when the box is cut short or an SPS can't be read.
std::optional<std::vector<HevcPictureSize>> hvcc_sps_sizes(const std::uint8_t* body,
                                                           std::size_t size);

// Adds the item data's SPS and pictures to `stream`; false when a length runs past the data, a
// NAL unit is too short for its header, or an SPS can't be read.
bool scan_hevc_data(const std::uint8_t* data, std::size_t size, HevcStream& stream);

}  // namespace zantrel
