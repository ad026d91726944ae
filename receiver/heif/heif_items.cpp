/*
 * Builds a table of a HEIF file's items from its 'meta' box, for the walk that estimates decoding
 * cost. read_types() creates the entries, and the readers after it only fill in entries that
 * exist: where the data lies, the properties, and the references to other items. Ids that 'iinf'
 * didn't introduce are still read through, to keep the position in the box, but their details are
 * dropped. Any reader that fails makes the whole read fail, and the table may then be partly
 * filled. heif_item_bytes() later returns an item's data from the extents checked here.
 */
#include "receiver/heif/heif_items.hpp"

#include "receiver/heif/heif_boxes.hpp"

namespace zantrel {

namespace {

using heif_boxes::Box;
using heif_boxes::find_box;
using heif_boxes::next_box;
using heif_boxes::Span;

// A child box of 'meta', whose body begins after its version and flags.
bool meta_child(const std::uint8_t* data, const Box& meta, std::string_view type, Box& out) {
    // If the body is shorter than these 4 bytes, the Span begins past its end, has() is false and
    // the box counts as not found.
    return find_box(data, meta.body + 4, meta.end, type, out);
}

// The primary item's id ('pitm').
bool read_primary(const std::uint8_t* data, const Box& meta, HeifItems& out) {
    Box pitm;
    if (!meta_child(data, meta, "pitm", pitm)) return false;
    Span s(data, pitm.body, pitm.end);
    std::uint64_t version = 0;
    // Version 0 stores a 16-bit id, later versions a 32-bit one.
    return s.read(1, version) && s.skip(3) && s.read(version == 0 ? 2 : 4, out.primary);
}

// The type of every item ('iinf' with 'infe' entries of version 2 or 3).
bool read_types(const std::uint8_t* data, const Box& meta, HeifItems& out) {
    Box iinf;
    if (!meta_child(data, meta, "iinf", iinf)) return false;
    Span s(data, iinf.body, iinf.end);
    std::uint64_t version = 0, count = 0;
    if (!s.read(1, version) || !s.skip(3) || !s.read(version == 0 ? 2 : 4, count)) return false;
    if (count > MAX_HEIF_ITEMS) return false;
    Box infe;
    // Each child box uses up one of the count, even one that is skipped, and the loop also ends
    // when the box runs out of bytes.
    for (std::uint64_t i = 0; i < count && s.has(8); ++i) {
        if (!next_box(s, infe)) return false;
        if (infe.type != "infe") continue;
        Span e(data, infe.body, infe.end);
        std::uint64_t infe_version = 0, item = 0;
        std::string_view type;
        // Entries before version 2 carry no four-character type, so they create no item.
        if (!e.read(1, infe_version) || !e.skip(3) || infe_version < 2) continue;
        // The two bytes skipped are the protection index.
        if (!e.read(infe_version == 2 ? 2 : 4, item) || !e.skip(2) || !e.tag(type)) return false;
        out.items[item].type = type;
    }
    return true;
}

// Where each item's data lies ('iloc', in the file or in 'idat').
bool read_locations(const std::uint8_t* data, std::size_t size, const Box& meta, HeifItems& out) {
    Box iloc, idat;
    if (!meta_child(data, meta, "iloc", iloc)) return false;
    const bool has_idat = meta_child(data, meta, "idat", idat);
    Span s(data, iloc.body, iloc.end);
    std::uint64_t version = 0, sizes = 0, more = 0, count = 0;
    if (!s.read(1, version) || !s.skip(3) || !s.read(1, sizes) || !s.read(1, more)) return false;
    // Each byte packs two field widths: 0x44 means 4-byte offsets and 4-byte lengths. A width of 0
    // reads nothing and gives 0, and Span::read() refuses one above 8.
    const std::size_t offset_size = sizes >> 4, length_size = sizes & 15;
    const std::size_t base_size = more >> 4, index_size = version >= 1 ? (more & 15) : 0;
    if (!s.read(version < 2 ? 2 : 4, count) || count > MAX_HEIF_ITEMS) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t id = 0, method = 0, base = 0, extents = 0;
        if (!s.read(version < 2 ? 2 : 4, id)) return false;
        if (version >= 1 && !s.read(2, method)) return false;
        if (!s.skip(2) || !s.read(base_size, base) || !s.read(2, extents)) return false;
        // The first location entry of an item counts. For a repeated or unknown id the pointer is
        // null, yet its extents must still be read to reach the next entry.
        const auto found = out.items.find(id);
        HeifItem* item =
            found == out.items.end() || found->second.located ? nullptr : &found->second;
        if (item != nullptr) item->located = true;
        for (std::uint64_t e = 0; e < extents; ++e) {
            std::uint64_t index = 0, offset = 0, length = 0;
            if (!s.read(index_size, index) || !s.read(offset_size, offset) ||
                !s.read(length_size, length))
                return false;
            if (item == nullptr) continue;
            std::uint64_t start = base + offset, limit = size;
            // The low four bits say what offsets count from: 0 the start of the file, 1 the body
            // of 'idat'. Other methods are refused.
            if ((method & 15) == 1) {
                if (!has_idat) return false;
                start += idat.body;
                limit = idat.end;
            } else if ((method & 15) != 0) {
                return false;
            }
            // A length of 0 means the rest of the file or of 'idat': with a start of 100 and a
            // limit of 500 it becomes 400.
            if (length == 0) length = limit > start ? limit - start : 0;
            // Comparing with limit - start avoids the sum start + length, which could overflow.
            // Extents that pass lie within the file, which heif_item_bytes() relies on.
            if (start > limit || length > limit - start) return false;
            item->extents.emplace_back(static_cast<std::size_t>(start),
                                       static_cast<std::size_t>(start + length));
        }
    }
    return true;
}

// A box inside 'ipco', held as offsets into the file.
struct Property {
    std::string_view type;
    std::size_t body = 0, end = 0;
};

// Attaches property `p` to `item`.
void attach(const std::uint8_t* data, const Property& p, HeifItem& item) {
    // The first 'ispe' and 'hvcC' that can be read are kept, and later ones ignored. Rotations,
    // mirrors and crops are only counted, so that Walk::visit() can refuse an item with more than
    // one of a kind.
    Span e(data, p.body, p.end);
    std::uint64_t width = 0, height = 0;
    if (p.type == "ispe" && !item.ispe && e.skip(4) && e.read(4, width) && e.read(4, height))
        item.ispe = HeifSize{width, height};
    else if (p.type == "hvcC" && !item.hvcc)
        item.hvcc = std::make_pair(p.body, p.end);
    else if (p.type == "auxC" && item.aux_type.empty() && e.skip(4)) {
        // The type ends at the first zero byte; without one, find() gives npos and the whole rest
        // is taken.
        const auto* text = reinterpret_cast<const char*>(data + e.at());
        const std::string_view rest(text, p.end - e.at());
        item.aux_type = rest.substr(0, rest.find('\0'));
    } else if (p.type == "irot")
        ++item.rotations;
    else if (p.type == "imir")
        ++item.mirrors;
    else if (p.type == "clap")
        ++item.crops;
}

// The properties of every item: the 'ipco' boxes, as 'ipma' associates them with items
// (1-based indexes, 7 or 15 bits).
bool read_properties(const std::uint8_t* data, const Box& meta, HeifItems& out) {
    Box iprp, ipco, ipma;
    // A file without properties passes here, but coded_pixels() refuses a coded image that has no
    // 'ispe' or 'hvcC'.
    if (!meta_child(data, meta, "iprp", iprp)) return true;
    if (!find_box(data, iprp.body, iprp.end, "ipco", ipco) ||
        !find_box(data, iprp.body, iprp.end, "ipma", ipma))
        return false;
    // All properties are collected in file order first, since associations name them by position.
    std::vector<Property> properties;
    Span p(data, ipco.body, ipco.end);
    Box box;
    while (p.has(8)) {
        if (!next_box(p, box)) return false;
        properties.push_back({box.type, box.body, box.end});
    }
    Span s(data, ipma.body, ipma.end);
    std::uint64_t version = 0, flags = 0, count = 0;
    if (!s.read(1, version) || !s.read(3, flags) || !s.read(4, count)) return false;
    if (count > MAX_HEIF_ITEMS) return false;
    const std::size_t index_bytes = (flags & 1) ? 2 : 1;
    // The mask drops the top bit, which marks a property as essential. A one-byte entry 0x83 gives
    // index 3, which is properties[2].
    const std::uint64_t index_mask = (flags & 1) ? 0x7FFF : 0x7F;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t id = 0, associations = 0;
        if (!s.read(version < 1 ? 2 : 4, id) || !s.read(1, associations)) return false;
        const auto item = out.items.find(id);
        for (std::uint64_t a = 0; a < associations; ++a) {
            std::uint64_t entry = 0;
            if (!s.read(index_bytes, entry)) return false;
            const std::uint64_t index = entry & index_mask;
            // Index 0 stands for no property; it and indexes past the list are passed over.
            if (item != out.items.end() && index >= 1 && index <= properties.size())
                attach(data, properties[index - 1], item->second);
        }
    }
    return true;
}

// The references between items ('iref'): the images each derived item is composed of
// ('dimg', the first list of an item, as decoders take it) and the auxiliary images of each
// image ('auxl', such as its alpha plane).
bool read_references(const std::uint8_t* data, const Box& meta, HeifItems& out) {
    Box iref;
    if (!meta_child(data, meta, "iref", iref)) return true;
    Span s(data, iref.body, iref.end);
    std::uint64_t version = 0;
    if (!s.read(1, version) || !s.skip(3)) return false;
    const std::size_t id_bytes = version == 0 ? 2 : 4;
    Box reference;
    std::size_t boxes = 0;
    while (s.has(8)) {
        // The cap counts references of every type, including those skipped below.
        if (!next_box(s, reference) || ++boxes > MAX_HEIF_REFERENCE_BOXES) return false;
        if (reference.type != "dimg" && reference.type != "auxl") continue;
        Span r(data, reference.body, reference.end);
        std::uint64_t from = 0, count = 0;
        // The whole list is checked here, so the reads in the loop can't fail and their result
        // isn't tested.
        if (!r.read(id_bytes, from) || !r.read(2, count) || !r.has(count * id_bytes)) return false;
        const auto item = out.items.find(from);
        // Decided before the loop, because inputs stops being empty after the first push and the
        // rest of the list would be lost.
        const bool first_list = item != out.items.end() && item->second.inputs.empty();
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t to = 0;
            r.read(id_bytes, to);
            if (reference.type == "dimg") {
                if (first_list) item->second.inputs.push_back(to);
            } else if (const auto master = out.items.find(to); master != out.items.end()) {
                // An 'auxl' reference runs from the auxiliary image to its master; it is stored
                // the other way round so that the walk can go from an image to its alpha plane.
                master->second.auxiliaries.push_back(from);
            }
        }
    }
    return true;
}

}  // namespace

bool read_heif_items(const std::uint8_t* data, std::size_t size, HeifItems& out) {
    Box meta;
    // The types must come before the other tables, which look items up. Checking that the primary
    // item exists lets heif_primary_canvas() use at() on it.
    return find_box(data, 0, size, "meta", meta) && read_primary(data, meta, out) &&
           read_types(data, meta, out) && out.items.count(out.primary) != 0 &&
           read_locations(data, size, meta, out) && read_properties(data, meta, out) &&
           read_references(data, meta, out);
}

std::string_view heif_item_bytes(const std::uint8_t* data, const HeifItem& item,
                                 std::string& scratch) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    // A single extent is returned as a view into the file, without a copy. Several are joined in
    // scratch, so the result holds only while both data and scratch stay unchanged. No extents
    // give an empty view.
    if (item.extents.size() == 1)
        return std::string_view(bytes + item.extents[0].first,
                                item.extents[0].second - item.extents[0].first);
    scratch.clear();
    for (const auto& [first, second] : item.extents) scratch.append(bytes + first, second - first);
    return scratch;
}

}  // namespace zantrel
