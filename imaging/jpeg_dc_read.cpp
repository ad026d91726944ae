/*
 * Walks a JPEG's marker segments, gathering tables, frame geometry and colour profile pieces,
 * until every component has had its first DC scan. Such a scan runs through the bit reader, the
 * Huffman lookup and a running predictor into one stored value per block; other scans are stepped
 * over. The stored values are then scaled by the quantiser and converted to RGB, one pixel per 8 x
 * 8 area. Tables count from the point where they appear, so segments have to be handled in file
 * order. Input that breaks a checked rule ends the walk with a null image.
 */
#include "imaging/jpeg_dc_read.hpp"

#include <QColorSpace>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace zantrel {

namespace {

// The largest photo accepted: nothing larger was stored, so a header that says more is
// damaged.
constexpr std::int64_t MAX_PIXELS = 80'000'000;

// The cast matters where char is signed: 0xFF would otherwise widen to 0xFFFFFFFF and fail the
// marker comparisons. The index isn't checked, so callers test the size first.
std::uint32_t byte_at(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]);
}

std::uint32_t be16(std::string_view data, std::size_t at) {
    return byte_at(data, at) << 8 | byte_at(data, at + 1);
}

// A DC Huffman table as canonical codes: for each length, the first code and where its
// values begin.
struct Huffman {
    // Indexed by code length, 1 to 16; entry 0 is unused. offset is the place in values of the
    // first code of that length.
    std::array<int, 17> first{}, count{}, offset{};
    std::vector<std::uint8_t> values;
    bool defined = false;
};

// h and v are the sampling factors and quant picks an entry of quant_dc. dc holds one value per
// block, row by row, blocks_x to a row. done is set once the component's first DC scan has been
// decoded in full.
struct Component {
    int id = 0, h = 1, v = 1, quant = 0;
    int blocks_x = 0, blocks_y = 0;  // padded to whole MCUs
    std::vector<std::int32_t> dc;
    bool done = false;
};

// Reads the entropy-coded bits of a scan; a marker ends the data, after which zeros follow.
class Bits {
public:
    Bits(std::string_view data, std::size_t at) : data_(data), at_(at) {}

    // Bits come out of each byte highest first. A new byte is fetched only when one is needed, so
    // reading exactly to the end of the data doesn't count as an overrun.
    int bit() {
        if (left_ == 0) {
            current_ = next_byte();
            left_ = 8;
        }
        --left_;
        return (current_ >> left_) & 1;
    }

    int bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | bit();
        return v;
    }

    // At a restart: the rest of the byte is dropped and the RST marker passed.
    bool restart() {
        // The bits left in the current byte are padding before the marker.
        left_ = 0;
        // The mask accepts 0xD0 to 0xD7, the eight restart markers, whichever of them is next in
        // turn.
        if (at_ + 1 < data_.size() && byte_at(data_, at_) == 0xFF &&
            (byte_at(data_, at_ + 1) & 0xF8) == 0xD0) {
            at_ += 2;
            // Reading may go on after the marker, but overran_ is kept: an interval that ran short
            // still fails the scan at its end.
            ended_ = false;
            return true;
        }
        return false;
    }

    std::size_t position() const { return at_; }
    bool overran() const { return overran_; }

private:
    // In coded data a 0xFF byte is written as FF 00, so that pair yields one 0xFF. FF before
    // anything else is a marker, and at_ stays on it so that restart() or the segment walk can
    // find it.
    std::uint32_t next_byte() {
        if (ended_ || at_ >= data_.size()) {
            overran_ = true;
            return 0;
        }
        const std::uint32_t b = byte_at(data_, at_);
        if (b != 0xFF) {
            ++at_;
            return b;
        }
        if (at_ + 1 < data_.size() && byte_at(data_, at_ + 1) == 0x00) {
            at_ += 2;
            return 0xFF;
        }
        ended_ = true;  // a marker: stays where it is
        overran_ = true;
        return 0;
    }

    std::string_view data_;
    std::size_t at_;
    std::uint32_t current_ = 0;
    int left_ = 0;
    bool ended_ = false, overran_ = false;
};

// Takes one bit at a time until the code falls within the range for its length. The difference
// can't be negative, because a code past the range of one length starts at or above the next
// length's first code. With two codes of length 2 and one of length 3, the bits 100 fail at length
// 2 (2 - 0 is not below 2), then match at length 3 (4 - 4 = 0) and give values[2]. Returns -1 when
// 16 bits match nothing.
int decode(Bits& bits, const Huffman& table) {
    int code = 0;
    for (int length = 1; length <= 16; ++length) {
        code = code << 1 | bits.bit();
        if (code - table.first[length] < table.count[length])
            return table.values[static_cast<std::size_t>(table.offset[length] + code -
                                                         table.first[length])];
    }
    return -1;
}

// Turns the raw bits of a difference into a signed number: the lower half of the range stands for
// negatives. With size 3, 4 to 7 stay as they are and 0 to 3 become -7 to -4, so 2 gives 2 - 8 + 1
// = -5.
int extend(int value, int size) {
    return size == 0 ? 0 : (value < (1 << (size - 1)) ? value - (1 << size) + 1 : value);
}

// One segment may hold several tables, each a class and id byte, 16 counts and then the values. A
// later table replaces an earlier one with the same id.
bool read_huffman(std::string_view body, std::array<Huffman, 4>& dc_tables) {
    std::size_t at = 0;
    while (at + 17 <= body.size()) {
        const std::uint32_t kind = byte_at(body, at) >> 4, id = byte_at(body, at) & 15;
        if (id > 3) return false;
        Huffman table;
        int total = 0, code = 0;
        for (int length = 1; length <= 16; ++length) {
            table.count[length] = static_cast<int>(byte_at(body, at + length));
            table.first[length] = code;
            table.offset[length] = total;
            total += table.count[length];
            // The next length's codes carry on from the last one used, with a bit appended: two
            // codes of length 2 (00, 01) make the first of length 3 equal to (0 + 2) << 1 = 4, or
            // 100.
            code = (code + table.count[length]) << 1;
        }
        if (at + 17 + total > body.size()) return false;
        table.values.assign(body.begin() + static_cast<std::ptrdiff_t>(at + 17),
                            body.begin() + static_cast<std::ptrdiff_t>(at + 17 + total));
        table.defined = true;
        // AC tables are parsed only to learn their length, then dropped.
        if (kind == 0) dc_tables[id] = std::move(table);
        at += 17 + static_cast<std::size_t>(total);
    }
    return at == body.size();
}

std::uint8_t clamp8(double v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
}

}  // namespace

QImage read_jpeg_dc(std::string_view file) {
    if (file.size() < 4 || byte_at(file, 0) != 0xFF || byte_at(file, 1) != 0xD8) return {};
    std::array<int, 4> quant_dc{};
    std::array<Huffman, 4> dc_tables;
    std::vector<Component> components;
    // Keyed by sequence number, so the profile is joined in the right order even if its chunks are
    // stored out of order.
    std::map<int, QByteArray> icc_chunks;
    // An adobe_transform of -1 means no Adobe segment was seen; a restart_interval of 0 means no
    // restarts.
    int width = 0, height = 0, restart_interval = 0, adobe_transform = -1;
    int h_max = 1, v_max = 1, mcus_x = 0, mcus_y = 0;
    std::size_t at = 2;
    for (;;) {
        // Each turn begins with `at` on the 0xFF of a marker.
        if (at + 4 > file.size() || byte_at(file, at) != 0xFF) return {};
        const std::uint32_t marker = byte_at(file, at + 1);
        // Extra 0xFF bytes may pad the space before a marker; step over them one at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) return {};
        const std::size_t length = be16(file, at + 2);
        // The length counts its own two bytes but not the marker. The subtraction can't wrap,
        // since at + 4 is already known to fit.
        if (length < 2 || length > file.size() - at - 2) return {};
        const std::string_view body = file.substr(at + 4, length - 2);
        at += 2 + length;
        if (marker == 0xE2 && body.substr(0, 12) == std::string_view("ICC_PROFILE\0", 12) &&
            body.size() > 14) {
            icc_chunks[static_cast<int>(byte_at(body, 12))] =
                QByteArray(body.data() + 14, static_cast<qsizetype>(body.size() - 14));
        } else if (marker == 0xEE && body.substr(0, 5) == "Adobe" && body.size() >= 12) {
            adobe_transform = static_cast<int>(byte_at(body, 11));
        } else if (marker == 0xDB) {
            for (std::size_t q = 0; q < body.size();) {
                const std::uint32_t precision = byte_at(body, q) >> 4, id = byte_at(body, q) & 15;
                const std::size_t size = precision ? 128 : 64;
                if (id > 3 || q + 1 + size > body.size()) return {};
                // Only the first entry is kept: the table is in zigzag order, which starts with
                // the DC term.
                quant_dc[id] =
                    static_cast<int>(precision ? be16(body, q + 1) : byte_at(body, q + 1));
                q += 1 + size;
            }
        } else if (marker == 0xC4) {
            if (!read_huffman(body, dc_tables)) return {};
        } else if (marker == 0xDD) {
            if (body.size() < 2) return {};
            restart_interval = static_cast<int>(be16(body, 0));
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            // Only progressive Huffman-coded 8-bit photos of one or three components.
            if (marker != 0xC2 || body.size() < 6 || byte_at(body, 0) != 8 || !components.empty())
                return {};
            height = static_cast<int>(be16(body, 1));
            width = static_cast<int>(be16(body, 3));
            const std::size_t count = byte_at(body, 5);
            // The product is taken in 64 bits because 65535 x 65535 doesn't fit in an int.
            if ((count != 1 && count != 3) || body.size() < 6 + 3 * count || width == 0 ||
                height == 0 || std::int64_t{width} * height > MAX_PIXELS)
                return {};
            for (std::size_t c = 0; c < count; ++c) {
                Component comp;
                comp.id = static_cast<int>(byte_at(body, 6 + 3 * c));
                comp.h = static_cast<int>(byte_at(body, 7 + 3 * c) >> 4);
                comp.v = static_cast<int>(byte_at(body, 7 + 3 * c) & 15);
                comp.quant = static_cast<int>(byte_at(body, 8 + 3 * c) & 3);
                if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return {};
                h_max = std::max(h_max, comp.h);
                v_max = std::max(v_max, comp.v);
                components.push_back(comp);
            }
            // Needs the largest factors of all components, hence a second loop. A width of 1000
            // with h_max 2 gives 1015 / 16 = 63 MCUs, so 126 blocks across for h = 2 and 63 for h
            // = 1.
            mcus_x = (width + 8 * h_max - 1) / (8 * h_max);
            mcus_y = (height + 8 * v_max - 1) / (8 * v_max);
            for (Component& comp : components) {
                comp.blocks_x = mcus_x * comp.h;
                comp.blocks_y = mcus_y * comp.v;
                comp.dc.assign(static_cast<std::size_t>(comp.blocks_x) * comp.blocks_y, 0);
            }
        } else if (marker == 0xDA) {
            if (components.empty() || body.empty()) return {};
            const std::size_t count = byte_at(body, 0);
            if (count < 1 || count > components.size() || body.size() < 4 + 2 * count) return {};
            const std::uint32_t ss = byte_at(body, 1 + 2 * count),
                                ah = byte_at(body, 3 + 2 * count) >> 4;
            const int al = static_cast<int>(byte_at(body, 3 + 2 * count) & 15);
            std::vector<Component*> in_scan;
            std::vector<const Huffman*> tables;
            for (std::size_t i = 0; i < count; ++i) {
                const int id = static_cast<int>(byte_at(body, 1 + 2 * i));
                const auto found = std::find_if(components.begin(), components.end(),
                                                [&](const Component& c) { return c.id == id; });
                if (found == components.end()) return {};
                const std::uint32_t table = byte_at(body, 2 + 2 * i) >> 4;
                if (table > 3) return {};
                // These pointers stay valid because components doesn't grow after the frame
                // header; a second one is refused.
                in_scan.push_back(&*found);
                tables.push_back(&dc_tables[table]);
            }
            // AC scans (ss above 0) and refinement scans (ah above 0) are not decoded, so the low
            // `al` bits of each stored DC value stay zero.
            const bool dc_first = ss == 0 && ah == 0;
            std::size_t next = at;
            if (dc_first) {
                for (const Huffman* t : tables)
                    if (!t->defined) return {};
                Bits bits(file, at);
                // Each DC value is coded as a difference from the component's previous block,
                // starting again from 0 after a restart.
                std::vector<int> predictor(count, 0);
                // One component alone is coded block by block over its own size.
                const bool single = count == 1;
                const Component& first = *in_scan[0];
                // This can be less than the padded blocks_x: a width of 1000 with h = h_max = 2
                // gives 2015 / 16 = 125 blocks, not 126. The column left at zero lies beyond the
                // output's 125 pixels.
                const int units_x =
                    single ? ((width * first.h + 8 * h_max - 1) / (8 * h_max)) : mcus_x;
                const int units_y =
                    single ? ((height * first.v + 8 * v_max - 1) / (8 * v_max)) : mcus_y;
                // Counts MCUs, or single blocks when one component is alone, which is the unit the
                // restart interval is given in.
                long unit = 0;
                for (int uy = 0; uy < units_y; ++uy)
                    for (int ux = 0; ux < units_x; ++ux, ++unit) {
                        if (restart_interval > 0 && unit > 0 && unit % restart_interval == 0) {
                            if (!bits.restart()) return {};
                            std::fill(predictor.begin(), predictor.end(), 0);
                        }
                        for (std::size_t i = 0; i < count; ++i) {
                            Component& comp = *in_scan[i];
                            const int bh = single ? 1 : comp.h, bv = single ? 1 : comp.v;
                            for (int by = 0; by < bv; ++by)
                                for (int bx = 0; bx < bh; ++bx) {
                                    const int size = decode(bits, *tables[i]);
                                    // -1 is an invalid code, and 11 bits is the widest DC
                                    // difference in 8-bit JPEG.
                                    if (size < 0 || size > 11) return {};
                                    predictor[i] += extend(bits.bits(size), size);
                                    // With `al` at most 15, this bound keeps the scaled value
                                    // below within an int.
                                    if (std::abs(predictor[i]) > 32767) return {};
                                    const int x = ux * bh + bx, y = uy * bv + by;
                                    comp.dc[static_cast<std::size_t>(y) * comp.blocks_x + x] =
                                        predictor[i] * (1 << al);
                                }
                        }
                    }
                // Checked once here, not per block, because the reader supplies zeros after the
                // data ends.
                if (bits.overran()) return {};
                for (Component* comp : in_scan) comp->done = true;
                next = bits.position();
            }
            if (std::all_of(components.begin(), components.end(),
                            [](const Component& c) { return c.done; }))
                break;
            // Past this scan's coded data, to the next marker.
            at = next;
            // FF 00 and restart markers belong to the coded data, so neither ends the search. If
            // the file runs out, the check at the top of the loop returns a null image.
            while (at + 1 < file.size() &&
                   !(byte_at(file, at) == 0xFF && byte_at(file, at + 1) != 0 &&
                     (byte_at(file, at + 1) & 0xF8) != 0xD0))
                ++at;
        }
    }
    // Rounded up, so a partial block at the edge still gets a pixel: a width of 1001 gives 126.
    const int out_w = (width + 7) / 8, out_h = (height + 7) / 8;
    QImage out(out_w, out_h, QImage::Format_RGB32);
    if (out.isNull()) return {};
    // Maps an output pixel to the component's block by its sampling share: with h = 1 and h_max =
    // 2, pixels 4 and 5 both read block 2. A stored 10 with a quantiser of 16 gives 160 / 8 + 128
    // = 148.
    const auto sample = [&](const Component& comp, int x, int y) {
        const int bx = std::min(comp.blocks_x - 1, x * comp.h / h_max);
        const int by = std::min(comp.blocks_y - 1, y * comp.v / v_max);
        // The DC term of the inverse DCT is the block's mean, level-shifted.
        return comp.dc[static_cast<std::size_t>(by) * comp.blocks_x + bx] *
                   quant_dc[static_cast<std::size_t>(comp.quant)] / 8.0 +
               128;
    };
    // Three components are taken as YCbCr unless an Adobe segment says that no transform was
    // applied.
    const bool rgb = components.size() == 3 && adobe_transform == 0;
    for (int y = 0; y < out_h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out_w; ++x) {
            const double a = sample(components[0], x, y);
            if (components.size() == 1) {
                row[x] = qRgb(clamp8(a), clamp8(a), clamp8(a));
                continue;
            }
            const double b = sample(components[1], x, y), c = sample(components[2], x, y);
            if (rgb) {
                row[x] = qRgb(clamp8(a), clamp8(b), clamp8(c));
                continue;
            }
            // The JFIF conversion, with chroma centred on 128; when b and c are both 128 the pixel
            // is the grey a.
            row[x] = qRgb(clamp8(a + 1.402 * (c - 128)),
                          clamp8(a - 0.344136 * (b - 128) - 0.714136 * (c - 128)),
                          clamp8(a + 1.772 * (b - 128)));
        }
    }
    QByteArray icc;
    for (const auto& [sequence, chunk] : icc_chunks) icc += chunk;
    if (!icc.isEmpty()) out.setColorSpace(QColorSpace::fromIccProfile(icc));
    return out;
}

}  // namespace zantrel
