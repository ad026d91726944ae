#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

using image_bytes::Bytes;

struct Chunk {
    std::size_t payload = 0;
    std::size_t size = 0;
    std::size_t next = 0;
};

// The chunk at `pos` if its header and payload lie inside [pos, end). The pad byte after an
// odd payload may be missing only at the very end.
bool read_chunk(const Bytes& b, std::size_t pos, std::size_t end, Chunk& chunk) {
    if (pos > end || end - pos < 8) return false;
    chunk.payload = pos + 8;
    chunk.size = b.le32(pos + 4);
    if (chunk.size > end - chunk.payload) return false;
    chunk.next = chunk.payload + chunk.size;
    if ((chunk.size & 1) && chunk.next < end) ++chunk.next;
    return true;
}

// A key frame that is shown, with its start code and non-zero dimensions.
bool valid_vp8(const Bytes& b, const Chunk& c) {
    if (c.size < 10) return false;
    const std::uint32_t bits = b.le24(c.payload);
    const bool key_frame = (bits & 1) == 0;
    const unsigned version = (bits >> 1) & 7;
    const bool shown = (bits >> 4) & 1;
    const std::uint32_t partition = bits >> 5;
    if (!key_frame || version > 3 || !shown || partition >= c.size) return false;
    if (b.u8(c.payload + 3) != 0x9D || b.u8(c.payload + 4) != 0x01 || b.u8(c.payload + 5) != 0x2A)
        return false;
    return (b.le16(c.payload + 6) & 0x3FFF) != 0 && (b.le16(c.payload + 8) & 0x3FFF) != 0;
}

bool valid_vp8l(const Bytes& b, const Chunk& c) {
    return c.size >= 5 && b.u8(c.payload) == 0x2F && (b.le32(c.payload + 1) >> 29) == 0;
}

struct Size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const Size&) const = default;
};

// The image's size as its bitstream header gives it, once the header is valid.
bool valid_image_chunk(const Bytes& b, std::size_t at, const Chunk& c, Size& size) {
    if (b.tag(at, "VP8 ")) {
        if (!valid_vp8(b, c)) return false;
        size = {b.le16(c.payload + 6) & 0x3FFFu, b.le16(c.payload + 8) & 0x3FFFu};
        return true;
    }
    if (b.tag(at, "VP8L")) {
        if (!valid_vp8l(b, c)) return false;
        const std::uint32_t bits = b.le32(c.payload + 1);
        size = {(bits & 0x3FFF) + 1u, ((bits >> 14) & 0x3FFF) + 1u};
        return true;
    }
    return false;
}

// An ALPH chunk as the decoder reads it: a header byte with a known compression (none or
// lossless), filter and pre-processing, reserved bits clear, and, uncompressed, one byte for
// every pixel of the image.
bool valid_alpha(const Bytes& b, const Chunk& c, const Size& image) {
    if (c.size < 2) return false;
    const unsigned header = b.u8(c.payload);
    const unsigned compression = header & 3, preprocessing = (header >> 4) & 3;
    if (compression > 1 || preprocessing > 1 || (header >> 6) != 0) return false;
    return compression != 0 || c.size - 1 >= image.width * image.height;
}

// The chunks of one image (an optional ALPH before a VP8, or one VP8L, among metadata
// chunks) between `pos` and `end`; the walk must land exactly on `end`. Sets `size` to the
// image's.
bool valid_image_chunks(const Bytes& b, std::size_t pos, std::size_t end, Size& size) {
    int images = 0, alphas = 0;
    Chunk alpha;
    while (pos < end) {
        Chunk c;
        if (!read_chunk(b, pos, end, c)) return false;
        if (b.tag(pos, "VP8 ") || b.tag(pos, "VP8L")) {
            if (!valid_image_chunk(b, pos, c, size)) return false;
            ++images;
        } else if (b.tag(pos, "ALPH")) {
            // The decoder takes alpha only from before the image it belongs to.
            if (images != 0 || ++alphas > 1) return false;
            alpha = c;
        }
        pos = c.next;
    }
    return pos == end && images == 1 && (alphas == 0 || valid_alpha(b, alpha, size));
}

struct Canvas {
    bool animated = false;
    Size size;
};

Canvas canvas_of(const Bytes& b, const Chunk& header) {
    return {(b.u8(header.payload) & 0x02) != 0,
            {std::uint64_t{b.le24(header.payload + 4)} + 1,
             std::uint64_t{b.le24(header.payload + 7)} + 1}};
}

// One ANMF chunk: the frame's place and size inside the canvas, and an image of that size.
bool valid_frame(const Bytes& b, const Chunk& c, const Size& canvas) {
    if (c.size < 16) return false;
    const std::uint64_t x = std::uint64_t{b.le24(c.payload)} * 2;
    const std::uint64_t y = std::uint64_t{b.le24(c.payload + 3)} * 2;
    const Size frame{std::uint64_t{b.le24(c.payload + 6)} + 1,
                     std::uint64_t{b.le24(c.payload + 9)} + 1};
    if (x + frame.width > canvas.width || y + frame.height > canvas.height) return false;
    Size image;
    return valid_image_chunks(b, c.payload + 16, c.payload + c.size, image) && image == frame;
}

// Extended format: VP8X header, then either one still image or ANIM with frames, each ANMF
// holding the chunks of one frame that lies inside the canvas.
bool valid_extended(const Bytes& b, const Chunk& header, std::size_t end) {
    if (header.size < 10) return false;
    const Canvas canvas = canvas_of(b, header);
    if (canvas.size.width * canvas.size.height > 0xFFFFFFFFull) return false;
    // Readers size their canvas from the header and decode the image into it: a header that
    // claims a small canvas for a huge image slips past the pixel limit.
    Size image;
    if (!canvas.animated)
        return valid_image_chunks(b, header.next, end, image) && image == canvas.size;
    bool anim = false;
    int frames = 0;
    for (std::size_t pos = header.next; pos < end;) {
        Chunk c;
        if (!read_chunk(b, pos, end, c)) return false;
        if (b.tag(pos, "ANIM")) {
            if (c.size < 6) return false;
            anim = true;
        } else if (b.tag(pos, "ANMF")) {
            if (!anim || !valid_frame(b, c, canvas.size)) return false;
            ++frames;
        } else if (b.tag(pos, "VP8 ") || b.tag(pos, "VP8L") || b.tag(pos, "ALPH")) {
            return false;  // an animation's images live in its frames
        }
        pos = c.next;
    }
    return anim && frames > 0;
}

// The RIFF's header with its size within the data; `end` becomes the RIFF's end and `first`
// its first chunk.
bool riff_header(const Bytes& b, std::size_t& end, Chunk& first) {
    if (!b.has(0, 12) || !b.tag(0, "RIFF") || !b.tag(8, "WEBP")) return false;
    const std::uint64_t riff = b.le32(4);
    if (riff < 12 || !b.has(8, riff)) return false;
    end = 8 + static_cast<std::size_t>(riff);
    return read_chunk(b, 12, end, first);
}

}  // namespace

// RIFF size within the data, every chunk inside the RIFF, and a valid VP8, VP8L or VP8X
// header first. Bytes after the RIFF are tolerated, as decoders do.
bool check_webp(std::string_view data) {
    const Bytes b(data);
    std::size_t end = 0;
    Chunk first;
    if (!riff_header(b, end, first)) return false;
    if (b.tag(12, "VP8X")) return valid_extended(b, first, end);
    if (!b.tag(12, "VP8 ") && !b.tag(12, "VP8L")) return false;
    Size image;
    return valid_image_chunks(b, 12, end, image);
}

std::optional<std::pair<std::int64_t, std::int64_t>> webp_animation_canvas(std::string_view data) {
    const Bytes b(data);
    Chunk header;
    std::size_t end = 0;
    if (!riff_header(b, end, header) || !b.tag(12, "VP8X") || header.size < 10) return std::nullopt;
    const Canvas canvas = canvas_of(b, header);
    if (!canvas.animated) return std::nullopt;
    return std::pair{static_cast<std::int64_t>(canvas.size.width),
                     static_cast<std::int64_t>(canvas.size.height)};
}

}  // namespace zantrel
