/*
 * Steps through length-prefixed boxes one at a time, requiring each size to cover its own header
 * and stay inside the enclosing range, so that a box's body and end can bound a nested Span.
 */
#include "receiver/heif/heif_boxes.hpp"

namespace zantrel::heif_boxes {

bool next_box(Span& s, Box& box) {
    std::uint64_t size = 0;
    if (!s.read(4, size) || !s.tag(box.type)) return false;
    const std::size_t start = s.at() - 8;
    // A size of 1 means that a 64-bit size follows the type, making the header 16 bytes; 0 means
    // the box runs to the end.
    if (size == 1 && !s.read(8, size)) return false;
    if (size == 0) size = s.end() - start;
    if (size < s.at() - start || size > s.end() - start) return false;
    box.body = s.at();
    box.end = start + static_cast<std::size_t>(size);
    return s.skip(box.end - s.at());
}

bool find_box(const std::uint8_t* data, std::size_t begin, std::size_t end, std::string_view type,
              Box& out) {
    Span s(data, begin, end);
    Box box;
    while (s.has(8)) {
        if (!next_box(s, box)) return false;
        if (box.type == type) {
            out = box;
            return true;
        }
    }
    return false;
}

}  // namespace zantrel::heif_boxes
