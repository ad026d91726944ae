#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

using image_bytes::Bytes;

constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

// A chain of data sub-blocks (length byte, then that many bytes) ended by a zero length.
std::size_t skip_sub_blocks(const Bytes& b, std::size_t pos) {
    for (;;) {
        if (!b.has(pos, 1)) return NOT_FOUND;
        const std::size_t length = b.u8(pos++);
        if (length == 0) return pos;
        if (!b.has(pos, length)) return NOT_FOUND;
        pos += length;
    }
}

std::size_t colour_table_size(std::uint8_t flags) {
    return (flags & 0x80) ? std::size_t{3} << ((flags & 7) + 1) : 0;
}

// Where the blocks begin: after the signature, the logical screen and the global colour
// table; NOT_FOUND when the data isn't a GIF.
std::size_t first_block(const Bytes& b) {
    if (!b.has(0, 13) || !(b.tag(0, "GIF87a") || b.tag(0, "GIF89a"))) return NOT_FOUND;
    return 13 + colour_table_size(b.u8(10));
}

}  // namespace

// The decoder paints every frame on one canvas, allocated at the first frame: the logical
// screen, or where a side of it is zero, the first frame's far edge. The header's size that
// the image library reports can be far smaller (it doubts large screens; the decoder doesn't).
std::optional<std::pair<std::int64_t, std::int64_t>> gif_canvas(std::string_view data) {
    const Bytes b(data);
    std::size_t pos = first_block(b);
    for (;;) {
        if (pos == NOT_FOUND || !b.has(pos, 1)) return std::nullopt;
        const std::uint8_t introducer = b.u8(pos++);
        if (introducer == 0x21) {
            if (!b.has(pos, 1)) return std::nullopt;
            pos = skip_sub_blocks(b, pos + 1);
        } else if (introducer == 0x2C) {
            if (!b.has(pos, 8)) return std::nullopt;
            const std::int64_t screen_w = b.le16(6), screen_h = b.le16(8);
            const std::int64_t right = std::int64_t{b.le16(pos)} + b.le16(pos + 4);
            const std::int64_t bottom = std::int64_t{b.le16(pos + 2)} + b.le16(pos + 6);
            return std::pair{screen_w > 0 ? screen_w : right, screen_h > 0 ? screen_h : bottom};
        } else {
            return std::nullopt;
        }
    }
}

// Header, logical screen and global colour table, then every block (image descriptors
// with their colour tables and LZW sub-blocks, extensions with theirs) up to the trailer.
bool check_gif(std::string_view data) {
    const Bytes b(data);
    std::size_t pos = first_block(b);
    if (pos == NOT_FOUND) return false;
    bool image = false;
    for (;;) {
        if (!b.has(pos, 1)) return false;
        const std::uint8_t introducer = b.u8(pos++);
        if (introducer == 0x3B) return image;
        if (introducer == 0x21) {
            if (!b.has(pos, 1)) return false;
            pos = skip_sub_blocks(b, pos + 1);
        } else if (introducer == 0x2C) {
            if (!b.has(pos, 9)) return false;
            pos += 9 + colour_table_size(b.u8(pos + 8));
            if (!b.has(pos, 1)) return false;
            const unsigned min_code_size = b.u8(pos++);
            if (min_code_size < 1 || min_code_size > 11) return false;
            pos = skip_sub_blocks(b, pos);
            image = true;
        } else {
            return false;
        }
        if (pos == NOT_FOUND) return false;
    }
}

}  // namespace zantrel
