#pragma once

// HEIF files built box by box for the container checks: items, their properties and
// references, with HEVC parameter sets that declare any picture size. Nothing in them decodes;
// the checks never decode.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/iso_boxes.hpp"

namespace zantrel::heif_files {

using iso_boxes::be;
using iso_boxes::box;
using iso_boxes::full_box;

// An HEVC sequence parameter set NAL unit (4:2:0) for a coded picture of `width` x `height`
// luma samples, cropped by a conformance window of `crop_right` and `crop_bottom` luma samples
// (even numbers), with its emulation-prevention bytes.
std::string hevc_sps(std::uint64_t width, std::uint64_t height, std::uint64_t crop_right = 0,
                     std::uint64_t crop_bottom = 0);
// An 'hvcC' property holding `sps`.
std::string hvcc(const std::string& sps);
// Item data of one coded picture: a slice that begins it, after `leading` NAL units.
std::string coded_picture(const std::string& leading = {});

struct Item {
    std::string type = "hvc1";
    std::string data;                     // kept in 'idat'
    std::vector<std::string> properties;  // whole property boxes, associated in order
    std::vector<std::uint64_t> inputs;    // 'dimg'
    std::optional<std::uint64_t> aux_of;  // 'auxl'
};

// A coded image that declares `width` x `height` ('ispe') and is coded as `sps` says.
Item coded_item(std::uint64_t width, std::uint64_t height, const std::string& sps);
Item coded_item(std::uint64_t width, std::uint64_t height);
std::string ispe(std::uint64_t width, std::uint64_t height);
// A grid's data: `rows` x `columns` tiles on a canvas of `width` x `height`, with 32-bit sizes
// when `wide`.
std::string grid_data(int rows, int columns, std::uint64_t width, std::uint64_t height,
                      bool wide = false);

// A grid item of `rows` x `columns` tiles, the items `inputs`, on a canvas of `width` x `height`.
Item grid(int rows, int columns, std::uint64_t width, std::uint64_t height,
          std::vector<std::uint64_t> inputs);

// A HEIF file of `items` (item ids 1, 2, ...) whose primary item is item 1.
std::string heif_file(const std::vector<Item>& items);

}  // namespace zantrel::heif_files
