#include <array>
#include <cstring>

#include "receiver/image_check/bytes.hpp"
#include "receiver/image_check/image_check.hpp"

namespace zantrel {

namespace {

using image_bytes::Bytes;

constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

// Each scan of a progressive JPEG costs a pass over the whole image when it is decoded, and an
// empty scan takes 10 bytes: a small file could hold millions. Cameras and encoders write 1 to
// about a dozen; far more than any real script uses is refused.
constexpr int MAX_SCANS = 100;

bool is_rst(std::uint8_t m) {
    return m >= 0xD0 && m <= 0xD7;
}

// Start of frame markers; C4 (DHT), C8 (reserved) and CC (DAC) share the range.
bool is_sof(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Skips entropy-coded data from `pos`: 0xFF 0x00 is a stuffed byte, 0xFF 0xD0..D7 a restart
// marker, further 0xFF a fill byte. Returns the offset of the 0xFF that starts the next real
// marker, or NOT_FOUND when the data ends first.
std::size_t skip_entropy_data(const Bytes& b, std::size_t pos) {
    const std::uint8_t* base = b.data();
    const std::size_t n = b.size();
    while (pos < n) {
        auto hit = static_cast<const std::uint8_t*>(std::memchr(base + pos, 0xFF, n - pos));
        if (hit == nullptr) return NOT_FOUND;
        const std::size_t at = static_cast<std::size_t>(hit - base);
        if (at + 1 >= n) return NOT_FOUND;
        const std::uint8_t next = base[at + 1];
        if (next == 0x00 || is_rst(next)) {
            pos = at + 2;
        } else if (next == 0xFF) {
            pos = at + 1;
        } else {
            return at;
        }
    }
    return NOT_FOUND;
}

// Progressive frames: SOF2, SOF6, SOF10 and SOF14.
bool is_progressive(std::uint8_t sof) {
    return sof == 0xC2 || sof == 0xC6 || sof == 0xCA || sof == 0xCE;
}

// The decoder's own bound on a frame's components.
constexpr unsigned MAX_COMPONENTS = 10;

// The frame's components, and for a progressive frame the successive-approximation bit each
// coefficient was last refined to (-1 before its first scan).
struct Frame {
    bool progressive = false;
    unsigned components = 0;
    std::array<std::uint8_t, MAX_COMPONENTS> ids{};
    std::array<std::array<int, 64>, MAX_COMPONENTS> coefficient_bits{};
};

bool read_frame_header(const Bytes& b, std::size_t at, std::size_t length, std::uint8_t sof,
                       Frame& frame) {
    if (length < 6) return false;
    const unsigned components = b.u8(at + 5);
    if (b.be16(at + 3) == 0 || components < 1 || components > MAX_COMPONENTS ||
        length != 6 + 3 * std::size_t{components})
        return false;
    frame.progressive = is_progressive(sof);
    frame.components = components;
    for (unsigned i = 0; i < components; ++i) {
        frame.ids[i] = b.u8(at + 6 + 3 * i);
        frame.coefficient_bits[i].fill(-1);
    }
    return true;
}

// A scan's components must be the frame's, each once. In a progressive frame its spectral
// selection and successive approximation must be what the decoder accepts (a DC scan, or
// an AC band Ss <= Se <= 63 of one component; Al = Ah - 1 on refinement) and follow on from
// the scans before: AC only after the component's DC, each refinement of a coefficient one
// bit below the last.
bool valid_scan_header(const Bytes& b, std::size_t at, std::size_t length, Frame& frame) {
    if (length < 1) return false;
    const unsigned count = b.u8(at);
    if (count < 1 || count > 4 || length != 4 + 2 * std::size_t{count}) return false;
    std::array<unsigned, 4> scan{};
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t id = b.u8(at + 1 + 2 * i);
        unsigned c = 0;
        while (c < frame.components && frame.ids[c] != id) ++c;
        if (c == frame.components) return false;
        for (unsigned j = 0; j < i; ++j)
            if (scan[j] == c) return false;
        scan[i] = c;
    }
    if (!frame.progressive) return true;
    const std::size_t params = at + 1 + 2 * std::size_t{count};
    const unsigned ss = b.u8(params), se = b.u8(params + 1);
    const int ah = b.u8(params + 2) >> 4, al = b.u8(params + 2) & 15;
    if (ss == 0 ? se != 0 : (ss > se || se > 63 || count != 1)) return false;
    if ((ah != 0 && al != ah - 1) || al > 13) return false;
    for (unsigned i = 0; i < count; ++i) {
        auto& bits = frame.coefficient_bits[scan[i]];
        if (ss > 0 && bits[0] < 0) return false;
        for (unsigned k = ss; k <= se; ++k) {
            if (ah != (bits[k] < 0 ? 0 : bits[k])) return false;
            bits[k] = al;
        }
    }
    return true;
}

}  // namespace

// Marker segments with consistent lengths, one frame header before the first scan, each
// scan's entropy-coded data walked through to the next marker, and an EOI after at least one
// scan, and no more scans than MAX_SCANS. Bytes after EOI are tolerated (phones append data there).
bool check_jpeg(std::string_view data) {
    const Bytes b(data);
    if (!b.has(0, 4) || b.u8(0) != 0xFF || b.u8(1) != 0xD8) return false;
    std::size_t pos = 2;
    bool has_frame = false;
    Frame frame;
    int scans = 0;
    for (;;) {
        if (!b.has(pos, 2) || b.u8(pos) != 0xFF) return false;
        while (pos < b.size() && b.u8(pos) == 0xFF) ++pos;
        if (pos >= b.size()) return false;
        const std::uint8_t marker = b.u8(pos++);
        if (marker == 0xD9) return scans > 0;
        if (marker == 0x00 || marker == 0xD8 || is_rst(marker)) return false;
        if (marker == 0x01) continue;  // TEM stands alone
        if (!b.has(pos, 2)) return false;
        const std::size_t length = b.be16(pos);
        if (length < 2 || !b.has(pos, length)) return false;
        const std::size_t body = pos + 2, body_length = length - 2;
        pos += length;
        if (is_sof(marker)) {
            if (has_frame || !read_frame_header(b, body, body_length, marker, frame)) return false;
            has_frame = true;
        } else if (marker == 0xDA) {
            if (!has_frame || !valid_scan_header(b, body, body_length, frame)) return false;
            if (++scans > MAX_SCANS) return false;
            pos = skip_entropy_data(b, pos);
            if (pos == NOT_FOUND) return false;
        }
    }
}

}  // namespace zantrel
