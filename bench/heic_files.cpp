/*
 * Encodes pictures as HEVC through libheif and assembles the coded data into a HEIC file box by
 * box. hevc_picture has libheif write a file of its own in memory, then cuts the decoder
 * configuration and the coded data out of it. heic_file joins those pieces into 'ftyp', 'meta' and
 * 'mdat', where item numbers, property indexes and byte offsets must agree with each other.
 * Without an encoder the coded data stays empty, and heic_file answers with an empty string.
 */
#include "bench/heic_files.hpp"

#include <cstring>

#include "tests/support/iso_boxes.hpp"

#ifdef ZANTREL_BENCH_LIBHEIF
#include <libheif/heif.h>
#endif

namespace zantrel::bench {

namespace {

using iso_boxes::be;
using iso_boxes::box;

std::string full_box(const std::string& type, int version, int flags, const std::string& body) {
    return iso_boxes::full_box(type, version, body, flags);
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The first box of `type` anywhere in `file` (the encoder's own output, a known layout).
std::string find_box(const std::string& file, const std::string& type) {
    const std::size_t at = file.find(type);
    // The 32-bit box size sits in the four bytes before the type, so a match nearer the start has
    // no size to read.
    if (at == std::string::npos || at < 4) return {};
    return file.substr(at - 4, be32(file, at - 4));
}

}  // namespace

HevcPicture hevc_picture(const QImage& image, int quality) {
    HevcPicture out;
    out.width = image.width();
    out.height = image.height();
#ifdef ZANTREL_BENCH_LIBHEIF
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    std::string file;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
        heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, quality);
        heif_image* picture = nullptr;
        heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &picture);
        heif_image_add_plane(picture, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        // Copied row by row because the two strides can differ: QImage pads rows to four bytes, so
        // 511 pixels take 1533 bytes but lie 1536 apart.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride, rgb.constScanLine(y),
                        static_cast<std::size_t>(rgb.width()) * 3);
        if (heif_context_encode_image(context, picture, encoder, nullptr, nullptr).code ==
            heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            writer.write = [](heif_context*, const void* data, size_t size, void* user) {
                static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(context, &writer, &file);
        }
        heif_image_release(picture);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    // A picture of even size that the encoder takes whole is written as one plain item, whose
    // data is all of 'mdat'.
    out.hvcc_box = find_box(file, "hvcC");
    const std::string mdat = find_box(file, "mdat");
    // The first 8 bytes of 'mdat' are its size and type. Data is kept only along with a
    // configuration, so a failed encoding leaves it empty.
    if (!out.hvcc_box.empty() && mdat.size() > 8) out.data = mdat.substr(8);
#else
    (void)quality;
#endif
    return out;
}

std::string heic_file(const std::vector<HevcPicture>& tiles,
                      const std::optional<HeicLayout>& layout, const std::string& extra_property) {
    if (tiles.empty() || tiles.front().data.empty()) return {};
    const std::string ftyp = box("ftyp", std::string("heic") + be(0, 4) + "mif1heic");
    const std::string hdlr =
        full_box("hdlr", 0, 0, be(0, 4) + "pict" + std::string(12, '\0') + std::string(1, '\0'));
    // Item 1 is the primary one: the grid, or the lone picture. With a layout of 48 tiles the grid
    // is 1, the tiles are 2 to 49, and hidden items follow from 50.
    const std::uint64_t first_tile = layout ? 2 : 1;
    const std::size_t hidden = layout ? static_cast<std::size_t>(layout->hidden_items) : 0;
    const std::uint64_t items = first_tile + tiles.size() - 1 + hidden;
    // Properties: 1 the tiles' configuration (they share one encoder's settings), 2 their size,
    // 3 the grid's, 4 the extra one.
    const HevcPicture& tile = tiles.front();
    const int declared = layout && layout->tile_declared ? layout->tile_declared : 0;
    std::string ipco = tile.hvcc_box;
    ipco += full_box(
        "ispe", 0, 0,
        be(declared ? declared : tile.width, 4) + be(declared ? declared : tile.height, 4));
    // Written even without a layout, as 0 x 0 and tied to no item, so that the extra property
    // keeps index 4.
    ipco += full_box("ispe", 0, 0,
                     be(layout ? layout->width : 0, 4) + be(layout ? layout->height : 0, 4));
    if (!extra_property.empty()) ipco += extra_property;
    std::string infe, ipma, dimg;
    std::uint64_t associated = 0;
    if (layout) {
        infe += full_box("infe", 2, 0, be(1, 2) + be(0, 2) + "grid" + std::string(1, '\0'));
        ipma += be(1, 2) + be(1, 1) + be(0x0003, 2);
        ++associated;
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const std::uint64_t id = first_tile + i;
        // Tiles are hidden: only the grid is a picture of its own.
        infe += full_box("infe", 2, layout ? 1 : 0,
                         be(id, 2) + be(0, 2) + "hvc1" + std::string(1, '\0'));
        const bool extra = !layout && !extra_property.empty();
        // In each 16-bit association the top bit marks the property as essential and the rest is
        // its 1-based index in 'ipco': 0x8001 is the configuration, 0x0002 the tile size, 0x8004
        // the extra box.
        ipma += be(id, 2) + be(extra ? 3 : 2, 1) + be(0x8001, 2) + be(0x0002, 2) +
                (extra ? be(0x8004, 2) : "");
        ++associated;
    }
    for (std::size_t i = 0; i < hidden; ++i)
        infe += full_box(
            "infe", 2, 1,
            be(first_tile + tiles.size() + i, 2) + be(0, 2) + "Exif" + std::string(1, '\0'));
    std::string grid;
    if (layout) {
        // Rows and columns are stored less one, so 6 x 8 becomes 5 and 7, and each must be from 1
        // to 256. The zero flags byte selects 16-bit canvas sides, which limits them to 65535.
        grid = be(0, 1) + be(0, 1) + be(layout->rows - 1, 1) + be(layout->columns - 1, 1) +
               be(layout->width, 2) + be(layout->height, 2);
        const int places = layout->rows * layout->columns;
        // Unless `one_tile` is set, place i names tile i, so `tiles` must hold rows x columns
        // pictures.
        for (int i = 0; i < places; ++i)
            dimg += be(layout->one_tile ? first_tile : first_tile + static_cast<unsigned>(i), 2);
        dimg = box("dimg", be(1, 2) + be(static_cast<unsigned>(places), 2) + dimg);
    }
    const std::string iinf = full_box("iinf", 0, 0, be(items, 2) + infe);
    const std::string iprp =
        box("iprp", box("ipco", ipco) + full_box("ipma", 0, 1, be(associated, 4) + ipma));
    const std::string iref = layout ? full_box("iref", 0, 0, dimg) : std::string();
    // The explicit length is needed: the text starts with zero bytes, at which a plain C string
    // would end.
    const std::string metadata = hidden ? std::string("\0\0\0\0Exif", 8) : std::string();
    const std::string idat = layout ? box("idat", grid + metadata) : std::string();
    // iloc version 1: 4-byte offsets and lengths, no base offset; the grid in 'idat', the tiles
    // in 'mdat', whose place is known once 'meta' is.
    const auto meta_at = [&](std::uint64_t mdat_body) {
        std::string entries;
        if (layout)
            entries += be(1, 2) + be(1, 2) + be(0, 2) + be(1, 2) + be(0, 4) + be(grid.size(), 4);
        // The metadata items all share a few bytes after the grid's.
        for (std::size_t i = 0; i < hidden; ++i)
            entries += be(first_tile + tiles.size() + i, 2) + be(1, 2) + be(0, 2) + be(1, 2) +
                       be(grid.size(), 4) + be(metadata.size(), 4);
        // Offsets count from the start of the file and must follow the order in which the tiles
        // are joined into 'mdat': from 2032, a 300-byte tile puts the next at 2332.
        std::uint64_t offset = mdat_body;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            entries += be(first_tile + i, 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(offset, 4) +
                       be(tiles[i].data.size(), 4);
            offset += tiles[i].data.size();
        }
        const std::string iloc = full_box(
            "iloc", 1, 0,
            be(0x44, 1) + be(0, 1) + be(first_tile - 1 + tiles.size() + hidden, 2) + entries);
        return full_box("meta", 0, 0,
                        hdlr + full_box("pitm", 0, 0, be(1, 2)) + iloc + iinf + iprp + iref + idat);
    };
    std::string mdat_body;
    for (const HevcPicture& t : tiles) mdat_body += t.data;
    // The inner call only measures 'meta': offsets take four bytes whatever their value, so the
    // size is the same with 0 as with the real place. With a 24-byte 'ftyp' and a 2000-byte
    // 'meta', the data starts at 24 + 2000 + 8 = 2032, the 8 being the header of 'mdat'.
    const std::string meta = meta_at(ftyp.size() + meta_at(0).size() + 8);
    return ftyp + meta + box("mdat", mdat_body);
}

}  // namespace zantrel::bench
