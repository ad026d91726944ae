#include <algorithm>
#include <array>
#include <vector>

#include "imaging/photo_allocation.hpp"
#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/image_check/inflater.hpp"
#include "receiver/image_check/tiff_layout.hpp"

namespace zantrel {

namespace {

using image_bytes::Bytes;

// More pages than any photo has; a longer chain is refused rather than walked.
constexpr std::size_t MAX_IFDS = 1024;

// IFDs and value arrays of a real file don't overlap, so the entries and strip or tile
// extents of all its IFDs together number far fewer than its bytes. Crafted IFDs that
// share one huge entry table would otherwise cost MAX_IFDS times the data; a budget of one
// unit of work a byte keeps the walk linear.
struct Budget {
    std::uint64_t left;
    bool spend(std::uint64_t units) {
        if (units > left) return false;
        left -= units;
        return true;
    }
};

constexpr std::uint16_t IMAGE_WIDTH = 256, IMAGE_LENGTH = 257, BITS_PER_SAMPLE = 258;
constexpr std::uint16_t COMPRESSION = 259, PHOTOMETRIC = 262, SAMPLES_PER_PIXEL = 277;
constexpr std::uint16_t PLANAR_CONFIG = 284, SAMPLE_FORMAT = 339, PREDICTOR = 317;
constexpr std::uint16_t TILE_WIDTH = 322, TILE_LENGTH = 323, ROWS_PER_STRIP = 278;
constexpr std::uint16_t FILL_ORDER = 266;
constexpr std::uint16_t STRIP_OFFSETS = 273, STRIP_BYTE_COUNTS = 279;
constexpr std::uint16_t TILE_OFFSETS = 324, TILE_BYTE_COUNTS = 325;
constexpr std::uint64_t NO_STRIPS = ~std::uint64_t{0};

// Classic TIFF (4-byte offsets) and BigTIFF (8-byte offsets) in either byte order.
class TiffReader {
public:
    TiffReader(const Bytes& b, bool little, bool big) : b_(b), little_(little), big_(big) {}

    const Bytes& bytes() const { return b_; }
    bool big() const { return big_; }
    std::size_t offset_size() const { return big_ ? 8 : 4; }
    std::size_t count_size() const { return big_ ? 8 : 2; }
    std::size_t entry_size() const { return big_ ? 20 : 12; }

    std::uint64_t u16(std::size_t at) const { return little_ ? b_.le16(at) : b_.be16(at); }
    std::uint64_t u32(std::size_t at) const { return little_ ? b_.le32(at) : b_.be32(at); }
    std::uint64_t u64(std::size_t at) const { return little_ ? b_.le64(at) : b_.be64(at); }
    std::uint64_t offset(std::size_t at) const { return big_ ? u64(at) : u32(at); }

private:
    const Bytes& b_;
    bool little_;
    bool big_;
};

std::size_t type_size(std::uint64_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;
        case 5:
        case 10:
        case 12:
        case 16:
        case 17:
        case 18:
            return 8;
        default:
            return 0;  // unknown types are skipped, as readers do
    }
}

// Where an entry's values lie (inline or at their offset) once checked to be in the data.
struct Values {
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    std::size_t at = 0;
    bool present = false;
};

bool read_values(const TiffReader& r, std::size_t entry, Values& v) {
    v.type = r.u16(entry + 2);
    v.count = r.big() ? r.u64(entry + 4) : r.u32(entry + 4);
    const std::size_t field = entry + (r.big() ? 12 : 8);
    const std::size_t unit = type_size(v.type);
    v.present = true;
    v.at = field;
    if (unit == 0) return true;
    if (v.count > r.bytes().size()) return false;
    const std::uint64_t length = v.count * unit;
    if (length <= r.offset_size()) return true;
    const std::uint64_t where = r.offset(field);
    if (!r.bytes().has(where, length)) return false;
    v.at = static_cast<std::size_t>(where);
    return true;
}

bool value_at(const TiffReader& r, const Values& v, std::uint64_t i, std::uint64_t& out) {
    switch (v.type) {
        case 3:
            out = r.u16(v.at + i * 2);
            return true;
        case 4:
        case 13:
            out = r.u32(v.at + i * 4);
            return true;
        case 16:
        case 18:
            out = r.u64(v.at + i * 8);
            return true;
        default:
            return false;
    }
}

// Every (offset, byte count) pair of the strips or tiles must lie inside the data; `total`
// becomes the sum of the byte counts.
bool extents_inside(const TiffReader& r, const Values& offsets, const Values& counts,
                    Budget& budget, std::uint64_t& total) {
    if (!offsets.present || !counts.present || offsets.count == 0 ||
        offsets.count != counts.count || !budget.spend(offsets.count))
        return false;
    for (std::uint64_t i = 0; i < offsets.count; ++i) {
        std::uint64_t where = 0, length = 0;
        if (!value_at(r, offsets, i, where) || !value_at(r, counts, i, length)) return false;
        if (!r.bytes().has(where, length)) return false;
        total += length;
    }
    return true;
}

// The first value of an entry, or `fallback` when the entry is missing or not a number.
std::uint64_t first_value(const TiffReader& r, const Values& v, std::uint64_t fallback) {
    std::uint64_t out = 0;
    return v.present && v.count > 0 && value_at(r, v, 0, out) ? out : fallback;
}

// The entries of an IFD that say how its pixels are laid out.
struct Layout {
    Values width, height, bits, compression, photometric, samples, planar, sample_format;
    Values predictor, tile_width, tile_height, rows_per_strip, fill_order;
};

// What the reader will make of the first IFD, the only one it decodes: a layout it decodes
// correctly (tiff_layout_decodes), 16-bit and float samples within its allocation limit
// (they take two and four times the bytes of 8-bit ones), and uncompressed strips that hold
// every row.
bool decodable(const TiffReader& r, const Layout& l, std::uint64_t strip_bytes) {
    TiffLayout layout;
    layout.width = first_value(r, l.width, 0);
    layout.height = first_value(r, l.height, 0);
    layout.bits = first_value(r, l.bits, 1);
    layout.samples = first_value(r, l.samples, 1);
    layout.compression = first_value(r, l.compression, 1);
    layout.photometric = first_value(r, l.photometric, 0);
    layout.planar = first_value(r, l.planar, 1);
    layout.sample_format = first_value(r, l.sample_format, 1);
    layout.predictor = first_value(r, l.predictor, 1);
    layout.tiled = strip_bytes == NO_STRIPS;
    layout.tile_width = first_value(r, l.tile_width, 0);
    layout.tile_height = first_value(r, l.tile_height, 0);
    const std::uint64_t width = layout.width, height = layout.height;
    if (width == 0 || height == 0 || !tiff_layout_decodes(layout)) return false;
    const bool floating = layout.sample_format == 3;
    const std::uint64_t bits = layout.bits;
    const std::uint64_t decoded = floating && bits > 16 ? 16 : bits > 8 ? 8 : 4;
    const std::uint64_t limit = std::uint64_t{PHOTO_ALLOCATION_LIMIT_MB} << 20;
    if (width > limit || height > limit || width * height > limit / decoded) return false;
    const bool plain_strips = layout.compression == 1 && layout.planar == 1 && !layout.tiled;
    const std::uint64_t row = (width * layout.samples * bits + 7) / 8;
    return !plain_strips || strip_bytes / row >= height;
}

// Deflate strips must inflate to every row they hold, or the reader fails on the photo
// that was saved: each strip `rows_per_strip` rows (the last what is left) of whole pixels.
// Inflating costs a pass over the pixels, bounded by the pixel limit that the caller checked
// first, with a small buffer; it stops at each strip's last row.
bool deflate_strips_complete(const TiffReader& r, const Layout& l, const Values& offsets,
                             const Values& counts) {
    const std::uint64_t width = first_value(r, l.width, 0), height = first_value(r, l.height, 0);
    const std::uint64_t row =
        (width * first_value(r, l.samples, 1) * first_value(r, l.bits, 1) + 7) / 8;
    const std::uint64_t per_strip =
        std::max<std::uint64_t>(1, first_value(r, l.rows_per_strip, height));
    if ((height + per_strip - 1) / per_strip != offsets.count) return false;
    std::array<std::uint8_t, 64 * 1024> out;
    for (std::uint64_t i = 0; i < offsets.count; ++i) {
        std::uint64_t where = 0, length = 0;
        if (!value_at(r, offsets, i, where) || !value_at(r, counts, i, length)) return false;
        std::uint64_t left = std::min(per_strip, height - i * per_strip) * row;
        image_bytes::Inflater inflater;
        if (!inflater.ok()) return false;
        z_stream& stream = inflater.stream();
        inflater.feed(std::string_view(reinterpret_cast<const char*>(r.bytes().data()) + where,
                                       static_cast<std::size_t>(length)));
        int result = Z_OK;
        while (left > 0 && result == Z_OK) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size(), left));
            const uInt room = stream.avail_out;
            result = inflate(&stream, Z_NO_FLUSH);
            left -= room - stream.avail_out;
        }
        if (left > 0) return false;
    }
    return true;
}

// One IFD: entries inside the data, each entry's values inside the data, and image data
// (strips or tiles) whose extents lie inside too. Sets `next` to the following IFD's offset.
// The first IFD's layout must also be one the reader can decode (see decodable).
bool check_ifd(const TiffReader& r, std::uint64_t ifd, std::uint64_t& next, Budget& budget,
               bool first_ifd, bool full) {
    const Bytes& b = r.bytes();
    if (!b.has(ifd, r.count_size())) return false;
    const std::uint64_t entries = r.big() ? r.u64(ifd) : r.u16(ifd);
    if (entries == 0 || entries > b.size() / r.entry_size() || !budget.spend(entries)) return false;
    const std::size_t first = static_cast<std::size_t>(ifd) + r.count_size();
    if (!b.has(first, entries * r.entry_size() + r.offset_size())) return false;
    Values strip_offsets, strip_counts, tile_offsets, tile_counts;
    Layout layout;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t entry = first + static_cast<std::size_t>(i) * r.entry_size();
        Values v;
        if (!read_values(r, entry, v)) return false;
        switch (r.u16(entry)) {
            case STRIP_OFFSETS:
                strip_offsets = v;
                break;
            case STRIP_BYTE_COUNTS:
                strip_counts = v;
                break;
            case TILE_OFFSETS:
                tile_offsets = v;
                break;
            case TILE_BYTE_COUNTS:
                tile_counts = v;
                break;
            case IMAGE_WIDTH:
                layout.width = v;
                break;
            case IMAGE_LENGTH:
                layout.height = v;
                break;
            case BITS_PER_SAMPLE:
                layout.bits = v;
                break;
            case COMPRESSION:
                layout.compression = v;
                break;
            case PHOTOMETRIC:
                layout.photometric = v;
                break;
            case SAMPLES_PER_PIXEL:
                layout.samples = v;
                break;
            case PLANAR_CONFIG:
                layout.planar = v;
                break;
            case SAMPLE_FORMAT:
                layout.sample_format = v;
                break;
            case PREDICTOR:
                layout.predictor = v;
                break;
            case TILE_WIDTH:
                layout.tile_width = v;
                break;
            case TILE_LENGTH:
                layout.tile_height = v;
                break;
            case ROWS_PER_STRIP:
                layout.rows_per_strip = v;
                break;
            case FILL_ORDER:
                layout.fill_order = v;
                break;
            default:
                break;
        }
    }
    next = r.offset(first + static_cast<std::size_t>(entries) * r.entry_size());
    std::uint64_t bytes = 0;
    if (tile_offsets.present) {
        if (!extents_inside(r, tile_offsets, tile_counts, budget, bytes)) return false;
        bytes = NO_STRIPS;
    } else if (!extents_inside(r, strip_offsets, strip_counts, budget, bytes)) {
        return false;
    }
    if (!first_ifd) return true;
    if (!decodable(r, layout, bytes)) return false;
    // Strips of one plane each, whose bytes are the stream as it stands (fill order 2 has the
    // reader reverse every byte's bits first).
    const std::uint64_t compression = first_value(r, layout.compression, 1);
    const bool deflate = compression == 8 || compression == 32946;
    const bool one_plane =
        first_value(r, layout.planar, 1) == 1 || first_value(r, layout.samples, 1) == 1;
    const bool walked =
        deflate && bytes != NO_STRIPS && one_plane && first_value(r, layout.fill_order, 1) == 1;
    return !full || !walked || deflate_strips_complete(r, layout, strip_offsets, strip_counts);
}

// Header in either byte order, then every IFD of the chain with its entries and the extents
// of its strips or tiles inside the data. A chain that comes back to an IFD is refused.
// With `full`, also the rows of Deflate strips (see deflate_strips_complete).
bool walk_tiff(std::string_view data, bool full) {
    const Bytes b(data);
    if (!b.has(0, 8)) return false;
    bool little;
    if (b.tag(0, "II")) {
        little = true;
    } else if (b.tag(0, "MM")) {
        little = false;
    } else {
        return false;
    }
    const std::uint64_t magic = little ? b.le16(2) : b.be16(2);
    if (magic != 42 && magic != 43) return false;
    const TiffReader r(b, little, magic == 43);
    std::uint64_t ifd;
    if (r.big()) {
        if (!b.has(0, 16) || r.u16(4) != 8 || r.u16(6) != 0) return false;
        ifd = r.u64(8);
    } else {
        ifd = r.u32(4);
    }
    if (ifd == 0) return false;
    std::vector<std::uint64_t> visited;
    Budget budget{b.size()};
    while (ifd != 0) {
        if (visited.size() >= MAX_IFDS ||
            std::find(visited.begin(), visited.end(), ifd) != visited.end())
            return false;
        visited.push_back(ifd);
        if (!check_ifd(r, ifd, ifd, budget, visited.size() == 1, full)) return false;
    }
    return true;
}

}  // namespace

bool bound_tiff(std::string_view data) {
    return walk_tiff(data, false);
}

bool check_tiff(std::string_view data) {
    return walk_tiff(data, true);
}

}  // namespace zantrel
