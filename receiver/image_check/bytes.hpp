#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zantrel::image_bytes {

// Bounds-checked reads over the upload. Every walker goes through these: an offset or a
// length out of the data is a plain false, never a read past the end.
class Bytes {
public:
    explicit Bytes(std::string_view data)
        : p_(reinterpret_cast<const std::uint8_t*>(data.data())), n_(data.size()) {}

    std::size_t size() const { return n_; }
    const std::uint8_t* data() const { return p_; }

    // True when [offset, offset + length) lies inside the data, without overflow.
    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= n_ && length <= n_ - offset;
    }
    std::uint8_t u8(std::size_t at) const { return p_[at]; }
    std::uint16_t be16(std::size_t at) const {
        return static_cast<std::uint16_t>(p_[at] << 8 | p_[at + 1]);
    }
    std::uint16_t le16(std::size_t at) const {
        return static_cast<std::uint16_t>(p_[at + 1] << 8 | p_[at]);
    }
    std::uint32_t be32(std::size_t at) const {
        return std::uint32_t{p_[at]} << 24 | std::uint32_t{p_[at + 1]} << 16 |
               std::uint32_t{p_[at + 2]} << 8 | p_[at + 3];
    }
    std::uint32_t le32(std::size_t at) const {
        return std::uint32_t{p_[at + 3]} << 24 | std::uint32_t{p_[at + 2]} << 16 |
               std::uint32_t{p_[at + 1]} << 8 | p_[at];
    }
    std::uint32_t le24(std::size_t at) const {
        return std::uint32_t{p_[at + 2]} << 16 | std::uint32_t{p_[at + 1]} << 8 | p_[at];
    }
    std::uint64_t le64(std::size_t at) const {
        return std::uint64_t{le32(at + 4)} << 32 | le32(at);
    }
    std::uint64_t be64(std::size_t at) const {
        return std::uint64_t{be32(at)} << 32 | be32(at + 4);
    }
    bool tag(std::size_t at, std::string_view four) const {
        return has(at, four.size()) &&
               std::string_view(reinterpret_cast<const char*>(p_ + at), four.size()) == four;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

}  // namespace zantrel::image_bytes
