#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/checksum.hpp"
#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"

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
// the decoder knows: a file cut short, or with damaged data, passes every chunk's CRC and then
// can never be shown. Decompressing costs a pass over the pixels, bounded by the pixel limit
// that the caller checked first, with a small buffer; it stops at the last row.
bool pixel_data_complete(const Bytes& b, std::size_t ihdr,
                         const std::vector<std::string_view>& idats) {
    RowWalk walk(passes_of(b, ihdr));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    // The walk stops at the last row, before the stream's checksum: it isn't computed at all.
    inflateValidate(&stream, 0);
    std::array<std::uint8_t, 64 * 1024> out;
    for (const std::string_view idat : idats) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(idat.data()));
        stream.avail_in = static_cast<uInt>(idat.size());
        while (stream.avail_in > 0 && walk.remaining() > 0) {
            stream.next_out = out.data();
            stream.avail_out =
                static_cast<uInt>(std::min<std::uint64_t>(out.size(), walk.remaining()));
            const uInt room = stream.avail_out;
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (!walk.take(out.data(), room - stream.avail_out)) return false;
            if (result == Z_STREAM_END) return walk.remaining() == 0;
            if (result != Z_OK) return false;
        }
        if (walk.remaining() == 0) return true;
    }
    return walk.remaining() == 0;
}

}  // namespace

// Signature, IHDR first, every chunk inside the data with a matching CRC, one run of IDAT
// chunks before IEND holding every row. Bytes after IEND are tolerated, as decoders do.
bool check_png(std::string_view data) {
    const Bytes b(data);
    if (!b.has(0, sizeof PNG_SIGNATURE)) return false;
    for (std::size_t i = 0; i < sizeof PNG_SIGNATURE; ++i)
        if (b.u8(i) != PNG_SIGNATURE[i]) return false;
    std::size_t pos = sizeof PNG_SIGNATURE;
    bool first = true;
    // The decoder reads the image data as one run of IDAT chunks; a second run is an error.
    enum class Run { NOT_YET, OPEN, CLOSED } idat_run = Run::NOT_YET;
    std::vector<std::string_view> idats;
    for (;;) {
        if (!b.has(pos, 12)) return false;
        const std::uint32_t length = b.be32(pos);
        if (length > MAX_CHUNK_LENGTH || !b.has(pos + 8, std::uint64_t{length} + 4)) return false;
        for (std::size_t i = 4; i < 8; ++i)
            if (!is_letter(b.u8(pos + i))) return false;
        if (png_crc32(data.substr(pos + 4, length + 4)) != b.be32(pos + 8 + length)) return false;
        const bool is_ihdr = b.tag(pos + 4, "IHDR");
        if (first != is_ihdr) return false;
        if (is_ihdr && (length != 13 || !valid_ihdr(b, pos + 8))) return false;
        first = false;
        if (b.tag(pos + 4, "IDAT")) {
            if (idat_run == Run::CLOSED) return false;
            idat_run = Run::OPEN;
            idats.push_back(data.substr(pos + 8, length));
        } else if (idat_run == Run::OPEN) {
            idat_run = Run::CLOSED;
        }
        if (b.tag(pos + 4, "IEND"))
            return !idats.empty() && length == 0 && pixel_data_complete(b, IHDR_DATA, idats);
        pos += 12 + std::size_t{length};
    }
}

}  // namespace zantrel
