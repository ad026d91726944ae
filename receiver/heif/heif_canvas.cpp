/*
 * Finds out how large a picture a HEIF file's primary item composes, and how many pixels must be
 * decoded for it, by reading only the container's boxes. The path runs from 'meta' to the primary
 * item's id, its type and, for a grid or overlay, the item's own bytes with the output size; then
 * the tables of sizes and references are filled and walked to add up the inputs. Reads of the file
 * go through a Span, which refuses to pass its end. A step that fails ends the work, and the
 * result keeps what was learned before it.
 */
#include "receiver/heif/heif_canvas.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zantrel {

namespace {

// A bounds-checked big-endian reader over [begin, end) of the file.
class Span {
public:
    // Positions are offsets from the start of the file, not of the span, so at() and end() can be
    // used to make further spans over the same data.
    Span(const std::uint8_t* data, std::size_t begin, std::size_t end)
        : data_(data), at_(begin), end_(end) {}

    // The first test keeps the unsigned subtraction from wrapping. It matters when a box is too
    // short for its fixed fields: a 'meta' body of 2 bytes searched from body + 4 begins past its
    // end.
    bool has(std::size_t n) const { return at_ <= end_ && end_ - at_ >= n; }
    std::size_t at() const { return at_; }
    std::size_t end() const { return end_; }
    bool skip(std::size_t n) {
        if (!has(n)) return false;
        at_ += n;
        return true;
    }
    // An unsigned number of `bytes` bytes (0, 2, 4 or 8); false past the end.
    bool read(std::size_t bytes, std::uint64_t& out) {
        if (!has(bytes)) return false;
        // Reading 0 bytes succeeds and gives 0, which is how 'iloc' fields of width 0 get their
        // value. The bytes 01 02 read as 258.
        out = 0;
        for (std::size_t i = 0; i < bytes; ++i) out = out << 8 | data_[at_ + i];
        at_ += bytes;
        return true;
    }
    bool tag(std::string_view& out) {
        if (!has(4)) return false;
        // A view into the file's bytes, not a copy, so it is valid only as long as `data_` is.
        out = std::string_view(reinterpret_cast<const char*>(data_ + at_), 4);
        at_ += 4;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t at_, end_;
};

// The body begins after the header and `end` is one past the last byte, both as offsets in the
// file.
struct Box {
    std::string_view type;
    std::size_t body = 0, end = 0;
};

// The next box of `s`, whose body is then skipped.
bool next_box(Span& s, Box& box) {
    std::uint64_t size = 0;
    if (!s.read(4, size) || !s.tag(box.type)) return false;
    // Steps back over the 4-byte size and 4-byte type just read, as a box's size counts its header
    // too. A box at 100 with size 24 has its body at 108 and its end at 124.
    const std::size_t start = s.at() - 8;
    // Size 1 means that the real size follows the type in 8 bytes; size 0 means that the box runs
    // to the end of its parent.
    if (size == 1 && !s.read(8, size)) return false;
    if (size == 0) size = s.end() - start;
    // A size smaller than the header is refused, so each successful call moves forward and loops
    // over boxes end. Comparing with the room left, instead of adding to `start`, avoids overflow.
    if (size < s.at() - start || size > s.end() - start) return false;
    box.body = s.at();
    box.end = start + static_cast<std::size_t>(size);
    return s.skip(box.end - s.at());
}

// The first child box of `type` in [begin, end).
bool find_box(const std::uint8_t* data, std::size_t begin, std::size_t end, std::string_view type,
              Box& out) {
    Span s(data, begin, end);
    Box box;
    while (s.has(8)) {
        // A malformed box ends the search even if the wanted one might follow, because its size is
        // what leads to the next box. `out` is written only on a match.
        if (!next_box(s, box)) return false;
        if (box.type == type) {
            out = box;
            return true;
        }
    }
    return false;
}

// The primary item's id ('pitm').
bool primary_id(const std::uint8_t* data, const Box& meta, std::uint64_t& id) {
    Box pitm;
    // 'meta' has 4 bytes of version and flags before its children, hence body + 4 here and in the
    // other searches of it.
    if (!find_box(data, meta.body + 4, meta.end, "pitm", pitm)) return false;
    Span s(data, pitm.body, pitm.end);
    std::uint64_t version = 0;
    return s.read(1, version) && s.skip(3) && s.read(version == 0 ? 2 : 4, id);
}

// The type of every item ('iinf' with 'infe' entries of version 2 or 3).
bool item_types(const std::uint8_t* data, const Box& meta,
                std::unordered_map<std::uint64_t, std::string_view>& types) {
    Box iinf;
    if (!find_box(data, meta.body + 4, meta.end, "iinf", iinf)) return false;
    Span s(data, iinf.body, iinf.end);
    std::uint64_t version = 0, count = 0;
    if (!s.read(1, version) || !s.skip(3) || !s.read(version == 0 ? 2 : 4, count)) return false;
    Box infe;
    // `count` comes from the file, so the bytes left bound the loop as well. A box of another type
    // still uses up one of the count.
    for (std::uint64_t i = 0; i < count && s.has(8); ++i) {
        if (!next_box(s, infe)) return false;
        if (infe.type != "infe") continue;
        Span e(data, infe.body, infe.end);
        std::uint64_t infe_version = 0, item = 0;
        std::string_view type;
        if (!e.read(1, infe_version) || !e.skip(3) || infe_version < 2) continue;
        if (!e.read(infe_version == 2 ? 2 : 4, item) || !e.skip(2) || !e.tag(type)) return false;
        // If an id is listed twice, the first type stays.
        types.emplace(item, type);
    }
    return true;
}

// Where the first extent of item `id` lies ('iloc', in the file or in 'idat').
bool item_data(const std::uint8_t* data, std::size_t size, const Box& meta, std::uint64_t id,
               std::size_t& at, std::size_t& length) {
    Box iloc;
    if (!find_box(data, meta.body + 4, meta.end, "iloc", iloc)) return false;
    Span s(data, iloc.body, iloc.end);
    std::uint64_t version = 0, sizes = 0, more = 0, count = 0;
    if (!s.read(1, version) || !s.skip(3) || !s.read(1, sizes) || !s.read(1, more)) return false;
    // Each byte packs two field widths: 0x44 means 4-byte offsets and 4-byte lengths. The index
    // width exists only from version 1 on.
    const std::size_t offset_size = sizes >> 4, length_size = sizes & 15;
    const std::size_t base_size = more >> 4, index_size = version >= 1 ? (more & 15) : 0;
    if (!s.read(version < 2 ? 2 : 4, count)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t item = 0, method = 0, base = 0, extents = 0, offset = 0, len = 0, index = 0;
        if (!s.read(version < 2 ? 2 : 4, item)) return false;
        if (version >= 1 && !s.read(2, method)) return false;
        if (!s.skip(2) || !s.read(base_size, base) || !s.read(2, extents)) return false;
        for (std::uint64_t e = 0; e < extents; ++e) {
            // Entries vary in length and carry no size of their own, so the extents of other items
            // must be read too in order to reach the next entry.
            if (!s.read(index_size, index) || !s.read(offset_size, offset) ||
                !s.read(length_size, len))
                return false;
            if (item != id || e != 0) continue;
            std::uint64_t start = base + offset;
            std::uint64_t limit = size;
            // Method 0 counts from the start of the file, method 1 from the body of 'idat': offset
            // 16 with that body at 500 gives 516. Other methods are refused.
            if ((method & 15) == 1) {
                Box idat;
                if (!find_box(data, meta.body + 4, meta.end, "idat", idat)) return false;
                start += idat.body;
                limit = idat.end;
            } else if ((method & 15) != 0) {
                return false;
            }
            // Length 0 stands for everything up to the limit. A start past the limit is turned
            // down by the next check, which tests `start` first so that the subtraction can't
            // wrap.
            if (len == 0) len = limit > start ? limit - start : 0;
            if (start > limit || len > limit - start) return false;
            at = static_cast<std::size_t>(start);
            length = static_cast<std::size_t>(len);
            return true;
        }
    }
    return false;
}

struct Size {
    std::uint64_t width, height;
};

// The 'ispe' (declared size) of every item that has one: the 'ipco' properties, as 'ipma'
// associates them with items (1-based indexes, 7 or 15 bits).
bool item_sizes(const std::uint8_t* data, const Box& meta,
                std::unordered_map<std::uint64_t, Size>& sizes) {
    Box iprp, ipco, ipma;
    if (!find_box(data, meta.body + 4, meta.end, "iprp", iprp) ||
        !find_box(data, iprp.body, iprp.end, "ipco", ipco) ||
        !find_box(data, iprp.body, iprp.end, "ipma", ipma))
        return false;
    std::vector<std::optional<Size>> properties;
    Span p(data, ipco.body, ipco.end);
    Box property;
    while (p.has(8)) {
        if (!next_box(p, property)) return false;
        std::optional<Size> size;
        Span e(data, property.body, property.end);
        std::uint64_t width = 0, height = 0;
        if (property.type == "ispe" && e.skip(4) && e.read(4, width) && e.read(4, height))
            size = Size{width, height};
        // Pushed for every property, empty unless it is a readable 'ispe', so that positions stay
        // in step with the indexes in 'ipma'.
        properties.push_back(size);
    }
    Span s(data, ipma.body, ipma.end);
    std::uint64_t version = 0, flags = 0, count = 0;
    if (!s.read(1, version) || !s.read(3, flags) || !s.read(4, count)) return false;
    const std::size_t index_bytes = (flags & 1) ? 2 : 1;
    // The top bit of an entry is a flag and not part of the index: 0x83 gives index 3, which is
    // properties[2].
    const std::uint64_t index_mask = (flags & 1) ? 0x7FFF : 0x7F;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t item = 0, associations = 0;
        if (!s.read(version < 1 ? 2 : 4, item) || !s.read(1, associations)) return false;
        for (std::uint64_t a = 0; a < associations; ++a) {
            std::uint64_t entry = 0;
            if (!s.read(index_bytes, entry)) return false;
            const std::uint64_t index = entry & index_mask;
            // Index 0 means no property. Indexes past the list are ignored, and an item's first
            // size wins.
            if (index >= 1 && index <= properties.size() && properties[index - 1])
                sizes.emplace(item, *properties[index - 1]);
        }
    }
    return true;
}

// The images each derived item is composed of ('iref' references of type 'dimg'), in order.
bool derived_inputs(const std::uint8_t* data, const Box& meta,
                    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>>& inputs) {
    Box iref;
    if (!find_box(data, meta.body + 4, meta.end, "iref", iref)) return false;
    Span s(data, iref.body, iref.end);
    std::uint64_t version = 0;
    if (!s.read(1, version) || !s.skip(3)) return false;
    const std::size_t id_bytes = version == 0 ? 2 : 4;
    Box reference;
    while (s.has(8)) {
        if (!next_box(s, reference)) return false;
        if (reference.type != "dimg") continue;
        Span r(data, reference.body, reference.end);
        std::uint64_t from = 0, count = 0;
        if (!r.read(id_bytes, from) || !r.read(2, count)) return false;
        // Several references from one item are joined in file order. An input named twice stays
        // twice and is counted twice.
        auto& list = inputs[from];
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t to = 0;
            if (!r.read(id_bytes, to)) return false;
            list.push_back(to);
        }
    }
    return true;
}

// Real photos compose one level of tiles; a few levels are allowed, and a file that makes the
// walk visit more inputs than any photo has is given up on (a loop of references included).
constexpr int MAX_DERIVATION_DEPTH = 4;
constexpr std::size_t MAX_INPUTS_VISITED = 65'536;
// Kept below this while summing, so that the sum can't overflow.
constexpr std::uint64_t PIXELS_CAP = std::uint64_t{1} << 62;

// The three tables must be filled before the walk. `visited` is shared by all levels of the
// recursion and isn't reset, so one object serves one walk.
struct Derivation {
    std::unordered_map<std::uint64_t, std::string_view> types;
    std::unordered_map<std::uint64_t, Size> sizes;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> inputs;
    std::size_t visited = 0;

    // Adds the pixels of every coded image that composing `id` decodes to `total`.
    bool add_input_pixels(std::uint64_t id, int depth, std::uint64_t& total) {
        const auto in = inputs.find(id);
        if (in == inputs.end() || in->second.empty()) return false;
        for (const std::uint64_t input : in->second) {
            if (++visited > MAX_INPUTS_VISITED) return false;
            const auto type = types.find(input);
            if (type == types.end()) return false;
            if (type->second == "grid" || type->second == "iovl") {
                // The primary item is walked at depth 1, so derived items may nest down to depth
                // 4. A nested one adds only its inputs' pixels, none for itself.
                if (depth >= MAX_DERIVATION_DEPTH || !add_input_pixels(input, depth + 1, total))
                    return false;
                continue;
            }
            const auto size = sizes.find(input);
            // An unknown size fails the whole sum, since leaving the input out would make the
            // total too low.
            if (size == sizes.end()) return false;
            // With each side at most 2^31 the product is at most 2^62; added to a total of at most
            // 2^62 it still fits in 64 bits. A grid of 48 tiles of 512 x 512 gives 12,582,912.
            const std::uint64_t width = std::min(size->second.width, std::uint64_t{1} << 31);
            const std::uint64_t height = std::min(size->second.height, std::uint64_t{1} << 31);
            total = std::min(total + width * height, PIXELS_CAP);
        }
        return true;
    }
};

}  // namespace

HeifCanvas heif_primary_canvas(const std::uint8_t* data, std::size_t size) {
    HeifCanvas canvas;
    Box meta;
    std::uint64_t id = 0;
    Derivation derivation;
    if (!find_box(data, 0, size, "meta", meta) || !primary_id(data, meta, id) ||
        !item_types(data, meta, derivation.types))
        return canvas;
    const auto primary = derivation.types.find(id);
    if (primary == derivation.types.end()) return canvas;
    const std::string_view type = primary->second;
    canvas.derived = type == "grid" || type == "iovl";
    std::size_t at = 0, length = 0;
    // A primary item that is a coded image ends here with `derived` false. A grid or overlay whose
    // bytes can't be located ends here too, with `derived` true and no size set.
    if (!canvas.derived || !item_data(data, size, meta, id, at, length)) return canvas;
    // grid: version, flags, rows - 1, columns - 1, then the output size; iovl: version, flags,
    // the fill colour's four 16-bit channels, then the output size. Flag bit 0: 32-bit sizes.
    Span s(data, at, at + length);
    std::uint64_t version = 0, flags = 0, width = 0, height = 0;
    if (!s.read(1, version) || !s.read(1, flags) || version != 0) return canvas;
    // For a grid, the bytes 00 00 05 07 0F C0 0B D0 mean 6 rows, 8 columns and an output of 4032 x
    // 3024.
    if (!s.skip(type == "grid" ? 2 : 8)) return canvas;
    const std::size_t bytes = (flags & 1) ? 4 : 2;
    if (!s.read(bytes, width) || !s.read(bytes, height)) return canvas;
    canvas.width = width;
    canvas.height = height;
    // A failed walk may leave a partial sum, so it is gathered here and copied only on success.
    // The output size set above stays either way.
    std::uint64_t pixels = 0;
    if (item_sizes(data, meta, derivation.sizes) && derived_inputs(data, meta, derivation.inputs) &&
        derivation.add_input_pixels(id, 1, pixels))
        canvas.input_pixels = pixels;
    return canvas;
}

}  // namespace zantrel
