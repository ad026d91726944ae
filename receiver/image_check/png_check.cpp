#include <array>

#include "base/checksum.hpp"
#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

using image_bytes::Bytes;

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFF;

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

}  // namespace

// Signature, IHDR first, every chunk inside the data with a matching CRC, at least one
// IDAT before IEND. Bytes after IEND are tolerated, as decoders do.
bool check_png(std::string_view data) {
    const Bytes b(data);
    if (!b.has(0, sizeof PNG_SIGNATURE)) return false;
    for (std::size_t i = 0; i < sizeof PNG_SIGNATURE; ++i)
        if (b.u8(i) != PNG_SIGNATURE[i]) return false;
    std::size_t pos = sizeof PNG_SIGNATURE;
    bool first = true, idat = false;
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
        if (b.tag(pos + 4, "IDAT")) idat = true;
        if (b.tag(pos + 4, "IEND")) return idat && length == 0;
        pos += 12 + std::size_t{length};
    }
}

}  // namespace zantrel
