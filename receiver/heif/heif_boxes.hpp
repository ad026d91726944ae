#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zantrel::heif_boxes {

// A bounds-checked big-endian reader over [begin, end) of the file.
class Span {
public:
    Span(const std::uint8_t* data, std::size_t begin, std::size_t end)
        : data_(data), at_(begin), end_(end) {}

    bool has(std::size_t n) const { return at_ <= end_ && end_ - at_ >= n; }
    std::size_t at() const { return at_; }
    std::size_t end() const { return end_; }
    bool skip(std::size_t n) {
        if (!has(n)) return false;
        at_ += n;
        return true;
    }
    // An unsigned number of `bytes` bytes (0 to 8); false past the end.
    bool read(std::size_t bytes, std::uint64_t& out) {
        if (bytes > 8 || !has(bytes)) return false;
        out = 0;
        for (std::size_t i = 0; i < bytes; ++i) out = out << 8 | data_[at_ + i];
        at_ += bytes;
        return true;
    }
    bool tag(std::string_view& out) {
        if (!has(4)) return false;
        out = std::string_view(reinterpret_cast<const char*>(data_ + at_), 4);
        at_ += 4;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t at_, end_;
};

struct Box {
    std::string_view type;
    std::size_t body = 0, end = 0;
};

// The next box of `s`, whose body is then skipped.
bool next_box(Span& s, Box& box);

// The first child box of `type` in [begin, end).
bool find_box(const std::uint8_t* data, std::size_t begin, std::size_t end, std::string_view type,
              Box& out);

}  // namespace zantrel::heif_boxes
