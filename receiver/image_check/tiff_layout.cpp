#include "receiver/image_check/tiff_layout.hpp"

#include <initializer_list>

namespace zantrel {

namespace {

constexpr std::uint64_t NONE = 1, CCITT_G3 = 3, CCITT_G4 = 4, LZW = 5, JPEG = 7, DEFLATE = 8,
                        DEFLATE_OLD = 32946, PACKBITS = 32773;
constexpr std::uint64_t MIN_IS_WHITE = 0, MIN_IS_BLACK = 1, RGB = 2, PALETTE = 3, CMYK = 5,
                        YCBCR = 6;
constexpr std::uint64_t UNSIGNED = 1, FLOAT = 3;

bool one_of(std::uint64_t v, std::initializer_list<std::uint64_t> allowed) {
    for (const std::uint64_t a : allowed)
        if (v == a) return true;
    return false;
}

// Samples, bits and sample format per photometric interpretation. Grey or CMYK with an alpha
// sample decodes with its colours wrong; 12-, 24- and 32-bit integer samples, signed
// samples and floating-point grey don't decode at all.
bool samples_decode(const TiffLayout& l) {
    const bool integer = l.sample_format == UNSIGNED;
    switch (l.photometric) {
        case MIN_IS_WHITE:
        case MIN_IS_BLACK:
            return l.samples == 1 && integer && one_of(l.bits, {1, 2, 4, 8, 16});
        case PALETTE:
            return l.samples == 1 && integer && one_of(l.bits, {1, 2, 4, 8});
        case RGB:
            if (l.samples != 3 && l.samples != 4) return false;
            return integer ? one_of(l.bits, {8, 16})
                           : l.sample_format == FLOAT && one_of(l.bits, {16, 32});
        case CMYK:
            return l.samples == 4 && integer && l.bits == 8;
        case YCBCR:
            // Uncompressed YCbCr is subsampled in ways the strips' sizes would have to follow;
            // cameras only ever write it inside JPEG.
            return l.samples == 3 && integer && l.bits == 8 && l.compression == JPEG;
        default:
            return false;  // transparency masks, CIE L*a*b*, LogLuv, raw sensor data
    }
}

bool compression_decodes(const TiffLayout& l) {
    if (one_of(l.compression, {NONE, LZW, DEFLATE, DEFLATE_OLD, PACKBITS})) return true;
    // Fax coding is for bilevel images only; JPEG for 8-bit grey, RGB or YCbCr.
    if (one_of(l.compression, {CCITT_G3, CCITT_G4}))
        return l.bits == 1 && l.samples == 1 && l.photometric <= MIN_IS_BLACK;
    return l.compression == JPEG && l.bits == 8 &&
           one_of(l.photometric, {MIN_IS_BLACK, RGB, YCBCR});
}

}  // namespace

bool tiff_layout_decodes(const TiffLayout& l) {
    if (!samples_decode(l) || !compression_decodes(l)) return false;
    if (l.predictor != 1 && !(l.predictor == 2 || (l.predictor == 3 && l.sample_format == FLOAT)))
        return false;
    // Separate planes: the reader takes only the first plane of 16-bit and floating-point
    // colour, of an alpha sample, and of every tiled layout; 8-bit RGB strips come out right.
    if (l.planar != 1 && l.samples > 1 &&
        (l.planar != 2 || l.tiled || l.photometric != RGB || l.samples != 3 || l.bits != 8))
        return false;
    // Tiles larger than the image don't decode.
    return !l.tiled || (l.tile_width != 0 && l.tile_height != 0 && l.tile_width <= l.width &&
                        l.tile_height <= l.height);
}

}  // namespace zantrel
