#include "receiver/heif/heif_canvas.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "receiver/heif/heif_boxes.hpp"
#include "receiver/heif/heif_items.hpp"
#include "receiver/heif/hevc_sps.hpp"
#include "receiver/photo_store.hpp"

namespace zantrel {

namespace {

using heif_boxes::Span;

// Real photos compose one level of tiles; a few levels are allowed, and deeper chains (a
// loop of references among them) are refused.
constexpr int MAX_DERIVATION_DEPTH = 4;
// Images decoded for one photo, each use of a tile counted: a 48-megapixel phone photo
// decodes 192 tiles, an 80-megapixel one of 512 x 512 tiles 306. libheif refuses more than
// twice the larger of 1,000 and the file's image count.
constexpr std::size_t MAX_DECODES = MAX_HEIF_ITEMS;
// libheif refuses a canvas or coded picture of this width or height.
constexpr std::uint64_t MAX_SIDE = 32768;
// An encoder codes a picture rounded up to its coding block (at most 64 luma samples) and
// crops the rest with the conformance window; the picture left must be the declared one.
constexpr std::uint64_t CODING_BLOCK = 64;
// libheif's guard against reference amplification: the pixels it charges for each decode
// (each image at its declared size, a grid or overlay at its canvas) may come to at most
// twice those of the distinct images, or of this many pixels if that is more.
constexpr std::uint64_t AMPLIFICATION_FLOOR = 2048 * 2048;
constexpr std::uint64_t AMPLIFICATION_FACTOR = 2;
// Kept below this while summing, so that the sum can't overflow.
constexpr std::uint64_t PIXELS_CAP = std::uint64_t{1} << 62;

bool is_alpha(std::string_view aux_type) {
    return aux_type == "urn:mpeg:hevc:2015:auxid:1" || aux_type == "urn:mpeg:avc:2015:auxid:1" ||
           aux_type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
}

std::uint64_t area(std::uint64_t width, std::uint64_t height) {
    return std::min(width, MAX_SIDE) * std::min(height, MAX_SIDE);
}

// A grid's or overlay's canvas from its data: grid: version, flags, rows - 1, columns - 1,
// then the output size; iovl: version, flags, the fill colour's four 16-bit channels, the
// output size, then an offset for each input. Flag bit 0: 32-bit sizes and offsets.
struct Layout {
    std::uint64_t width = 0, height = 0, tiles = 0;
};

bool read_layout(std::string_view type, std::string_view bytes, std::size_t inputs, Layout& out) {
    Span s(reinterpret_cast<const std::uint8_t*>(bytes.data()), 0, bytes.size());
    std::uint64_t version = 0, flags = 0, rows = 0, columns = 0;
    if (!s.read(1, version) || !s.read(1, flags) || version != 0) return false;
    const std::size_t field = (flags & 1) ? 4 : 2;
    if (type == "grid") {
        if (!s.read(1, rows) || !s.read(1, columns)) return false;
        out.tiles = (rows + 1) * (columns + 1);
    } else if (!s.skip(8)) {
        return false;
    }
    if (!s.read(field, out.width) || !s.read(field, out.height)) return false;
    if (type == "iovl" && !s.has(inputs * 2 * field)) return false;
    return out.width > 0 && out.height > 0 && out.width < MAX_SIDE && out.height < MAX_SIDE;
}

class Walk {
public:
    Walk(const std::uint8_t* data, const HeifItems& items) : data_(data), items_(items) {}

    std::uint64_t pixels = 0;
    std::optional<Layout> canvas;

    // Follows the decode of `id` as libheif does it; false on any refusal.
    bool visit(std::uint64_t id, int depth) {
        if (++decodes_ > MAX_DECODES || depth > MAX_DERIVATION_DEPTH) return false;
        const auto found = items_.items.find(id);
        if (found == items_.items.end()) return false;
        const HeifItem& item = found->second;
        if (item.rotations > 1 || item.mirrors > 1 || item.crops > 1) return false;
        const std::string_view type = item.type;
        if (type == "hvc1") {
            const auto coded = coded_pixels(id, item);
            if (!coded || !charge(id, area(item.ispe->width, item.ispe->height))) return false;
            add(*coded);
        } else if (type == "grid" || type == "iovl") {
            Layout layout;
            std::string scratch;
            if (!read_layout(type, heif_item_bytes(data_, item, scratch), item.inputs.size(),
                             layout))
                return false;
            // The primary image's canvas is the photo itself, which the pixel limit counts.
            if (depth == 0)
                canvas = layout;
            else
                add(area(layout.width, layout.height));
            if (item.inputs.empty() || (type == "grid" && layout.tiles != item.inputs.size()) ||
                !charge(id, area(layout.width, layout.height)))
                return false;
            for (const std::uint64_t input : item.inputs)
                if (!visit(input, depth + 1)) return false;
        } else if (type == "iden") {
            if (item.inputs.size() != 1 ||
                !charge(id, item.ispe ? area(item.ispe->width, item.ispe->height) : 0) ||
                !visit(item.inputs.front(), depth + 1))
                return false;
        } else {
            return false;
        }
        // libheif decodes the alpha plane of every image it decodes.
        for (const std::uint64_t aux : item.auxiliaries) {
            const auto alpha = items_.items.find(aux);
            if (alpha != items_.items.end() && is_alpha(alpha->second.aux_type) &&
                !visit(aux, depth + 1))
                return false;
        }
        return true;
    }

private:
    void add(std::uint64_t more) { pixels = std::min(pixels + more, PIXELS_CAP); }

    // libheif's amplification guard for one decode of `id` charged `pixels`.
    bool charge(std::uint64_t id, std::uint64_t charged) {
        std::uint64_t& most = charged_[id];
        if (charged > most) {
            distinct_ += charged - most;
            most = charged;
        }
        const std::uint64_t allowance =
            std::max(distinct_, AMPLIFICATION_FLOOR) * AMPLIFICATION_FACTOR;
        if (consumed_ > allowance || charged > allowance - consumed_) return false;
        consumed_ += charged;
        return true;
    }

    // The pixels a decode of the coded image `id` allocates; empty when its parameter sets
    // can't be read or declare another picture than its 'ispe'. Read once per image.
    std::optional<std::uint64_t> coded_pixels(std::uint64_t id, const HeifItem& item) {
        const auto known = coded_.find(id);
        if (known != coded_.end()) return known->second;
        std::optional<std::uint64_t>& result = coded_[id];
        if (!item.ispe || !item.hvcc || !item.located) return result;
        const auto config =
            hvcc_sps_sizes(data_ + item.hvcc->first, item.hvcc->second - item.hvcc->first);
        if (!config) return result;
        HevcStream stream{*config, 0};
        std::string scratch;
        const std::string_view bytes = heif_item_bytes(data_, item, scratch);
        // libheif decodes at most 8 pictures of one item; none decodes to nothing.
        if (!scan_hevc_data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                            stream) ||
            stream.sps.empty() || stream.pictures == 0 || stream.pictures > 8)
            return result;
        std::uint64_t most = 0;
        for (const HevcPictureSize& sps : stream.sps) {
            if (sps.width != item.ispe->width || sps.height != item.ispe->height ||
                sps.coded_width - sps.width >= CODING_BLOCK ||
                sps.coded_height - sps.height >= CODING_BLOCK || sps.coded_width >= MAX_SIDE ||
                sps.coded_height >= MAX_SIDE)
                return result;
            most = std::max(most, sps.coded_width * sps.coded_height);
        }
        result = most;
        return result;
    }

    const std::uint8_t* data_;
    const HeifItems& items_;
    std::size_t decodes_ = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> charged_;
    std::uint64_t distinct_ = 0, consumed_ = 0;
    std::unordered_map<std::uint64_t, std::optional<std::uint64_t>> coded_;
};

}  // namespace

HeifCanvas heif_primary_canvas(const std::uint8_t* data, std::size_t size) {
    HeifCanvas canvas;
    HeifItems items;
    if (!read_heif_items(data, size, items)) return canvas;
    const std::string_view type = items.items.at(items.primary).type;
    canvas.derived = type == "grid" || type == "iovl";
    Walk walk(data, items);
    const bool walked = walk.visit(items.primary, 0);
    if (walk.canvas) {
        canvas.width = walk.canvas->width;
        canvas.height = walk.canvas->height;
    }
    if (walked) canvas.input_pixels = walk.pixels;
    return canvas;
}

bool heif_within_limits(const std::uint8_t* data, std::size_t size) {
    const HeifCanvas canvas = heif_primary_canvas(data, size);
    const auto limit = static_cast<std::uint64_t>(MAX_PHOTO_PIXELS);
    if (!canvas.input_pixels || *canvas.input_pixels > limit) return false;
    return !canvas.derived ||
           (canvas.width && canvas.height && *canvas.width * *canvas.height <= limit);
}

}  // namespace zantrel
