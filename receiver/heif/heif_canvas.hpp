#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zantrel {

// What decoding the primary image of a HEIF file would cost, read from its boxes alone and
// walked the way libheif decodes it: every coded image it uses (each use of a tile, and their
// alpha planes) and every canvas of a grid or overlay made on the way.
//
// `derived` says whether the primary item is a grid or overlay; `width` and `height` are then
// the canvas it is composed on, which decoders size their output by, not by its declared size
// ('ispe'). `input_pixels` counts the pixels the decoder allocates for it beyond that canvas:
// each coded image at its coded size (the HEVC sequence parameters, whatever 'ispe' or a
// 'clap' crop says), and the canvases of derived inputs. It is empty when the boxes can't be
// followed or a limit of the walk fails: too many items or decodes, a coded size that isn't
// its declared one, a grid whose tiles don't fill it, or a tile used so often that libheif
// refuses to decode it.
struct HeifCanvas {
    bool derived = false;
    std::optional<std::uint64_t> width, height;
    std::optional<std::uint64_t> input_pixels;
};
HeifCanvas heif_primary_canvas(const std::uint8_t* data, std::size_t size);

// Whether the walk above holds and stays within the pixel limit: what libheif may be given.
bool heif_within_limits(const std::uint8_t* data, std::size_t size);

}  // namespace zantrel
