#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zantrel {

// The size of the canvas that a derived primary image (a grid of tiles, 'grid', or an overlay,
// 'iovl') is composed on, read from the file's boxes. Decoders size their output by it, not by
// the image's declared size ('ispe'). Empty when the primary image is a plain coded image or
// the boxes can't be followed; `derived` says whether the primary item is a grid or overlay.
// `input_pixels` counts the pixels of every coded image (tile) that composing it decodes, each
// at its declared size: a canvas of the right size can still be made of far larger tiles.
struct HeifCanvas {
    bool derived = false;
    std::optional<std::uint64_t> width, height;
    std::optional<std::uint64_t> input_pixels;
};
HeifCanvas heif_primary_canvas(const std::uint8_t* data, std::size_t size);

}  // namespace zantrel
