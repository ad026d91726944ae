/*
 * Computes two checksums over bytes: a CRC-32 driven by tables built at compile time, and an
 * Adler-32 whose two sums stay in the struct between calls. Both take a stream in pieces, the CRC
 * by passing the last result back in.
 */
#include "base/checksum.hpp"

#include <algorithm>
#include <array>

namespace zantrel {

namespace {

// Eight tables for slicing-by-8: the CRC of a whole PNG runs at memory speed rather than
// one table look-up per byte.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // Table s gives the effect of a byte followed by s zero bytes: each round pushes one more zero
    // byte through table 0.
    for (std::size_t s = 1; s < 8; ++s)
        for (std::size_t i = 0; i < 256; ++i)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables CRC_TABLES = make_crc_tables();

}  // namespace

std::uint32_t png_crc32(std::string_view data, std::uint32_t crc) {
    const auto& t = CRC_TABLES;
    auto p = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t n = data.size();
    // Undoes the inversion at the end of the previous call, so that pieces chain; a start of 0
    // becomes all ones.
    crc = ~crc;
    while (n >= 8) {
        const std::uint32_t a = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                       std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        // The earlier a byte, the higher its table: p[0] has seven bytes after it, hence t[7].
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Adler32::add(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const std::size_t run = std::min(n, ADLER_NMAX);
        for (std::size_t i = 0; i < run; ++i) {
            a += p[i];
            b += a;
        }
        a %= ADLER_MOD;
        b %= ADLER_MOD;
        p += run;
        n -= run;
    }
}

}  // namespace zantrel
