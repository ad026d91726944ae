#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/checksum.hpp"
#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"
#include "receiver/image_check/inflater.hpp"

namespace zantrel {

namespace {

using image_bytes::Bytes;

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFF;
// IHDR is the first chunk: its data follows the signature and the chunk's length and type.
constexpr std::size_t IHDR_DATA = sizeof PNG_SIGNATURE + 8;

bool valid_ihdr(const Bytes& b, std::size_t at) {
    const std::uint32_t width = b.be32(at), height = b.be32(at + 4);
    const unsigned depth = b.u8(at + 8), colour = b.u8(at + 9);
    if (width == 0 || height == 0 || width > MAX_CHUNK_LENGTH || height > MAX_CHUNK_LENGTH)
        return false;
    bool depth_ok = false;
    switch (colour) {
        case 0:
            depth_ok = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
            break;
        case 3:
            depth_ok = depth == 1 || depth == 2 || depth == 4 || depth == 8;
            break;
        case 2:
        case 4:
        case 6:
            depth_ok = depth == 8 || depth == 16;
            break;
        default:
            return false;
    }
    return depth_ok && b.u8(at + 10) == 0 && b.u8(at + 11) == 0 && b.u8(at + 12) <= 1;
}

bool is_letter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A pass of the image as the decoder reads it: `rows` rows of `row_bytes` bytes each, the
// first of which names the row's filter.
struct Pass {
    std::uint64_t rows;
    std::uint64_t row_bytes;
};

// The rows the decoder expects: one pass, or Adam7's seven (the empty ones left out).
std::vector<Pass> passes_of(const Bytes& b, std::size_t ihdr) {
    const std::uint64_t width = b.be32(ihdr), height = b.be32(ihdr + 4);
    const unsigned depth = b.u8(ihdr + 8), colour = b.u8(ihdr + 9);
    const unsigned channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const std::uint64_t pixel_bits = std::uint64_t{depth} * channels;
    const auto pass = [&](std::uint64_t x0, std::uint64_t y0, std::uint64_t dx, std::uint64_t dy) {
        const std::uint64_t w = width > x0 ? (width - x0 + dx - 1) / dx : 0;
        const std::uint64_t h = height > y0 ? (height - y0 + dy - 1) / dy : 0;
        return Pass{w == 0 ? 0 : h, 1 + (w * pixel_bits + 7) / 8};
    };
    std::vector<Pass> passes;
    if (b.u8(ihdr + 12) == 0) {
        passes.push_back(pass(0, 0, 1, 1));
    } else {
        for (const Pass& p :
             {pass(0, 0, 8, 8), pass(4, 0, 8, 8), pass(0, 4, 4, 8), pass(2, 0, 4, 4),
              pass(0, 2, 2, 4), pass(1, 0, 2, 2), pass(0, 1, 1, 2)})
            if (p.rows != 0) passes.push_back(p);
    }
    return passes;
}

// Walks the decompressed rows, checking each row's filter byte as it goes by.
class RowWalk {
public:
    explicit RowWalk(std::vector<Pass> passes) : passes_(std::move(passes)) {
        for (const Pass& p : passes_) remaining_ += p.rows * p.row_bytes;
    }
    std::uint64_t remaining() const { return remaining_; }

    // False at a filter type the decoder refuses.
    bool take(const std::uint8_t* bytes, std::size_t count) {
        remaining_ -= count;
        std::size_t i = 0;
        while (i < count) {
            const Pass& pass = passes_[pass_];
            if (at_ == 0 && bytes[i] > 4) return false;
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(pass.row_bytes - at_, count - i));
            i += step;
            at_ += step;
            if (at_ == pass.row_bytes) {
                at_ = 0;
                if (++row_ == pass.rows) {
                    row_ = 0;
                    ++pass_;
                }
            }
        }
        return true;
    }

private:
    std::vector<Pass> passes_;
    std::uint64_t remaining_ = 0;
    std::size_t pass_ = 0;
    std::uint64_t row_ = 0, at_ = 0;
};

// The image data must decompress to every row the header promises, each with a filter type
// the decoder knows, and end with the stream's Adler-32: a file cut short, or with damaged
// data, passes every chunk's CRC and then can never be shown, and the decoder refuses a wrong
// checksum at the end of the rows. Decompressing costs a pass over the pixels, bounded by the
// pixel limit that the caller checked first, with a small buffer.
bool pixel_data_complete(const Bytes& b, std::size_t ihdr,
                         const std::vector<std::string_view>& idats) {
    RowWalk walk(passes_of(b, ihdr));
    image_bytes::Inflater inflater;
    if (!inflater.ok()) return false;
    z_stream& stream = inflater.stream();
    std::array<std::uint8_t, 64 * 1024> out;
    for (const std::string_view idat : idats) {
        inflater.feed(idat);
        while (stream.avail_in > 0) {
            stream.next_out = out.data();
            // Past the last row the stream may hold only its end and checksum: a byte of room
            // shows any data beyond the rows, which the decoder never reads.
            stream.avail_out =
                static_cast<uInt>(std::min<std::uint64_t>(out.size(), walk.remaining() + 1));
            const uInt room = stream.avail_out;
            const int result = inflate(&stream, Z_NO_FLUSH);
            const std::size_t got = room - stream.avail_out;
            if (got > walk.remaining() || !walk.take(out.data(), got)) return false;
            if (result == Z_STREAM_END) return walk.remaining() == 0;
            if (result != Z_OK) return false;
        }
    }
    return false;  // the stream never ended: its checksum is missing
}

// What the decoder keeps of the text-like chunks (tEXt, zTXt, iTXt, sPLT, iCCP): it
// allocates each at its declared length and inflates the compressed ones whole, before the
// image data and again after it. Cameras and editors write a few KiB; 64 chunks and 1 MiB in
// all, counted after inflation, before and after IDAT together, is far above that and far
// below what the decoder's own limits let a small file cost.
constexpr int MAX_TEXT_CHUNKS = 64;
constexpr std::uint64_t MAX_TEXT_BYTES = 1 << 20;

struct TextBudget {
    int chunks = 0;
    std::uint64_t bytes = 0;
    bool spend(std::uint64_t n) {
        if (n > MAX_TEXT_BYTES - bytes) return false;
        bytes += n;
        return true;
    }
};

// Inflates `stream` only to count it against the budget. A damaged stream counts what it
// gave: the decoder drops such a chunk with a warning.
bool inflated_within(std::string_view deflated, TextBudget& budget) {
    image_bytes::Inflater inflater;
    if (!inflater.ok()) return false;
    z_stream& stream = inflater.stream();
    inflater.feed(deflated);
    std::array<std::uint8_t, 16 * 1024> out;
    for (;;) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (!budget.spend(out.size() - stream.avail_out)) return false;
        if (result != Z_OK || stream.avail_out == out.size()) return true;
    }
}

// Where the compressed text of a zTXt, iTXt or iCCP chunk begins; npos when it isn't
// compressed or the chunk is malformed (the decoder then drops it).
std::size_t compressed_text(std::string_view tag, std::string_view payload) {
    const std::size_t keyword_end = payload.find('\0');
    if (keyword_end == std::string_view::npos) return std::string_view::npos;
    if (tag != "iTXt") return keyword_end + 2;  // the method byte, then the stream
    // Keyword, compression flag and method, language tag, translated keyword, text.
    if (payload.size() < keyword_end + 3 || payload[keyword_end + 1] == 0)
        return std::string_view::npos;
    const std::size_t language_end = payload.find('\0', keyword_end + 3);
    if (language_end == std::string_view::npos) return std::string_view::npos;
    const std::size_t translated_end = payload.find('\0', language_end + 1);
    return translated_end == std::string_view::npos ? translated_end : translated_end + 1;
}

// Counts one chunk against the budget when it is text-like; false once the budget is spent.
bool text_within(std::string_view tag, std::string_view payload, TextBudget& budget) {
    const bool compressible = tag == "zTXt" || tag == "iTXt" || tag == "iCCP";
    if (!compressible && tag != "tEXt" && tag != "sPLT") return true;
    if (++budget.chunks > MAX_TEXT_CHUNKS || !budget.spend(payload.size())) return false;
    if (!compressible) return true;
    const std::size_t at = compressed_text(tag, payload);
    return at >= payload.size() || inflated_within(payload.substr(at), budget);
}

// Signature, IHDR first, every chunk inside the data, text-like chunks within their budget,
// one run of IDAT chunks before IEND. With `full`, also every chunk's CRC and the image data
// (see pixel_data_complete). Bytes after IEND are tolerated, as decoders do.
bool walk_png(std::string_view data, bool full) {
    const Bytes b(data);
    if (!b.has(0, sizeof PNG_SIGNATURE)) return false;
    for (std::size_t i = 0; i < sizeof PNG_SIGNATURE; ++i)
        if (b.u8(i) != PNG_SIGNATURE[i]) return false;
    std::size_t pos = sizeof PNG_SIGNATURE;
    bool first = true;
    // The decoder reads the image data as one run of IDAT chunks; a second run is an error.
    enum class Run { NOT_YET, OPEN, CLOSED } idat_run = Run::NOT_YET;
    std::vector<std::string_view> idats;
    TextBudget text;
    for (;;) {
        if (!b.has(pos, 12)) return false;
        const std::uint32_t length = b.be32(pos);
        if (length > MAX_CHUNK_LENGTH || !b.has(pos + 8, std::uint64_t{length} + 4)) return false;
        for (std::size_t i = 4; i < 8; ++i)
            if (!is_letter(b.u8(pos + i))) return false;
        if (full && png_crc32(data.substr(pos + 4, length + 4)) != b.be32(pos + 8 + length))
            return false;
        const std::string_view tag = data.substr(pos + 4, 4);
        const std::string_view payload = data.substr(pos + 8, length);
        const bool is_ihdr = tag == "IHDR";
        if (first != is_ihdr) return false;
        if (is_ihdr && (length != 13 || !valid_ihdr(b, pos + 8))) return false;
        first = false;
        if (!text_within(tag, payload, text)) return false;
        if (tag == "IDAT") {
            if (idat_run == Run::CLOSED) return false;
            idat_run = Run::OPEN;
            idats.push_back(payload);
        } else if (idat_run == Run::OPEN) {
            idat_run = Run::CLOSED;
        }
        if (tag == "IEND")
            return !idats.empty() && length == 0 &&
                   (!full || pixel_data_complete(b, IHDR_DATA, idats));
        pos += 12 + std::size_t{length};
    }
}

}  // namespace

bool bound_png(std::string_view data) {
    return walk_png(data, false);
}

bool check_png(std::string_view data) {
    return walk_png(data, true);
}

}  // namespace zantrel
