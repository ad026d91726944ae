/*
 * Spells bytes from random_bytes as text, high half of each byte first, so 0x3f gives "3f"; a
 * failing random source throws before any text exists.
 */
#include "base/atomic_file.hpp"

namespace zantrel {

std::string random_hex(std::size_t bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    random_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out.push_back(DIGITS[c >> 4]);
        out.push_back(DIGITS[c & 15]);
    }
    return out;
}

}  // namespace zantrel
