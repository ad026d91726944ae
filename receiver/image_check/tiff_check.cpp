#include <algorithm>
#include <vector>

#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"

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

constexpr std::uint16_t STRIP_OFFSETS = 273, STRIP_BYTE_COUNTS = 279;
constexpr std::uint16_t TILE_OFFSETS = 324, TILE_BYTE_COUNTS = 325;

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

// Every (offset, byte count) pair of the strips or tiles must lie inside the data.
bool extents_inside(const TiffReader& r, const Values& offsets, const Values& counts,
                    Budget& budget) {
    if (!offsets.present || !counts.present || offsets.count == 0 ||
        offsets.count != counts.count || !budget.spend(offsets.count))
        return false;
    for (std::uint64_t i = 0; i < offsets.count; ++i) {
        std::uint64_t where = 0, length = 0;
        if (!value_at(r, offsets, i, where) || !value_at(r, counts, i, length)) return false;
        if (!r.bytes().has(where, length)) return false;
    }
    return true;
}

// One IFD: entries inside the data, each entry's values inside the data, and image data
// (strips or tiles) whose extents lie inside too. Sets `next` to the following IFD's offset.
bool check_ifd(const TiffReader& r, std::uint64_t ifd, std::uint64_t& next, Budget& budget) {
    const Bytes& b = r.bytes();
    if (!b.has(ifd, r.count_size())) return false;
    const std::uint64_t entries = r.big() ? r.u64(ifd) : r.u16(ifd);
    if (entries == 0 || entries > b.size() / r.entry_size() || !budget.spend(entries)) return false;
    const std::size_t first = static_cast<std::size_t>(ifd) + r.count_size();
    if (!b.has(first, entries * r.entry_size() + r.offset_size())) return false;
    Values strip_offsets, strip_counts, tile_offsets, tile_counts;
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
            default:
                break;
        }
    }
    next = r.offset(first + static_cast<std::size_t>(entries) * r.entry_size());
    if (tile_offsets.present) return extents_inside(r, tile_offsets, tile_counts, budget);
    return extents_inside(r, strip_offsets, strip_counts, budget);
}

}  // namespace

// Header in either byte order, then every IFD of the chain with its entries and the extents
// of its strips or tiles inside the data. A chain that comes back to an IFD is refused.
bool check_tiff(std::string_view data) {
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
        if (!check_ifd(r, ifd, ifd, budget)) return false;
    }
    return true;
}

}  // namespace zantrel
