#pragma once

// Writing the boxes of ISO base media files (HEIF), for tests and benchmarks that build files
// box by box.

#include <cstdint>
#include <string>

namespace zantrel::iso_boxes {

// `v` big-endian in `bytes` bytes.
inline std::string be(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

inline std::string box(const std::string& type, const std::string& body) {
    return be(8 + body.size(), 4) + type + body;
}

// A box whose body begins with a version and 24 bits of flags.
inline std::string full_box(const std::string& type, int version, const std::string& body,
                            int flags = 0) {
    return box(type, be(static_cast<std::uint64_t>(version), 1) +
                         be(static_cast<std::uint64_t>(flags), 3) + body);
}

}  // namespace zantrel::iso_boxes
