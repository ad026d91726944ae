#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zantrel {

// CRC-32 as PNG chunks and zip use it (ISO 3309), continuing from `crc` (0 to start).
std::uint32_t png_crc32(std::string_view data, std::uint32_t crc = 0);

// Adler-32 as zlib streams end with it, summed piece by piece.
struct Adler32 {
    static constexpr std::uint32_t ADLER_MOD = 65521;
    // The most bytes the 32-bit sums can take before they must be reduced.
    static constexpr std::size_t ADLER_NMAX = 5552;

    std::uint32_t a = 1, b = 0;
    void add(const std::uint8_t* p, std::size_t n);
    std::uint32_t value() const { return b << 16 | a; }
};

}  // namespace zantrel
