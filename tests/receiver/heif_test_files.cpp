/*
 * Builds HEIF files in memory as byte strings, from single bits up to the whole file. An SPS is
 * written bit by bit, escaped and wrapped in a configuration box, which joins a declared size and
 * a stub slice to form an item. heif_file() then numbers the items by position and writes the
 * tables that tie them to their data, properties and references. Sizes and references aren't
 * checked against each other, so a test can build files that contradict themselves.
 */
#include "receiver/heif_test_files.hpp"

namespace zantrel::heif_files {

namespace {

// Bits, most significant first, with Exp-Golomb codes.
class BitWriter {
public:
    // With `bits` 0 nothing is written, which ue(0) relies on.
    void u(std::uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    // Writes value + 1 in binary after as many zeros as it has bits below its leading one: 4
    // becomes 5, binary 101, and is written 00101.
    void ue(std::uint64_t value) {
        const std::uint64_t code = value + 1;
        int length = 0;
        while ((code >> length) > 1) ++length;
        u(0, length);
        u(code, length + 1);
    }
    // Adds to the stored bits, so it is called once, after the last field.
    std::string finish() {
        bit(1);  // rbsp_stop_one_bit, then zeros to the byte's end
        while (count_ % 8 != 0) bit(0);
        return bytes_;
    }

private:
    void bit(std::uint64_t b) {
        // A new byte starts as zero, so only the one bits need setting.
        if (count_ % 8 == 0) bytes_.push_back('\0');
        if (b) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (count_ % 8)));
        ++count_;
    }
    std::string bytes_;
    std::size_t count_ = 0;
};

// Inserts an emulation-prevention byte wherever two zero bytes come before a byte <= 3.
std::string escaped(const std::string& rbsp) {
    std::string out;
    int zeros = 0;
    for (const char c : rbsp) {
        const auto byte = static_cast<unsigned char>(c);
        if (zeros >= 2 && byte <= 3) {
            out.push_back('\x03');
            // The inserted byte ends the run: 00 00 00 00 becomes 00 00 03 00 00.
            zeros = 0;
        }
        out.push_back(c);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

// The four bytes match the NAL length size that hvcc() declares.
std::string nal_with_length(const std::string& nal) {
    return be(nal.size(), 4) + nal;
}

}  // namespace

std::string hevc_sps(std::uint64_t width, std::uint64_t height, std::uint64_t crop_right,
                     std::uint64_t crop_bottom) {
    BitWriter w;
    w.u(33 << 1, 8);  // NAL unit header: type 33 (SPS), layer 0, temporal id 1
    w.u(1, 8);
    w.u(0, 4);  // sps_video_parameter_set_id
    w.u(0, 3);  // sps_max_sub_layers_minus1
    w.u(1, 1);  // sps_temporal_id_nesting_flag
    w.u(1, 8);  // profile space, tier, profile 1 (Main)
    w.u(0x60000000, 32);
    w.u(0, 48);
    w.u(90, 8);  // level 3
    w.ue(0);     // sps_seq_parameter_set_id
    w.ue(1);     // 4:2:0
    w.ue(width);
    w.ue(height);
    const bool window = crop_right != 0 || crop_bottom != 0;
    w.u(window, 1);
    if (window) {
        // The offsets go left, right, top, bottom, in chroma samples. At 4:2:0 these are two luma
        // samples each way, so a `crop_right` of 8 is written as 4.
        w.ue(0);
        w.ue(crop_right / 2);
        w.ue(0);
        w.ue(crop_bottom / 2);
    }
    w.ue(0);  // bit depths 8
    w.ue(0);
    // Zero runs show only once the bits are packed into bytes, so escaping comes last.
    return escaped(w.finish());
}

// Profile and level repeat those in hevc_sps(). The SPS goes in with a two-byte length, so it must
// stay under 65536 bytes.
std::string hvcc(const std::string& sps) {
    // Version 1, Main profile, level 3, 4:2:0 8-bit, NAL lengths of four bytes.
    std::string header = be(1, 1) + be(1, 1) + be(0x60000000, 4) + std::string(6, '\0') +
                         be(90, 1) + be(0xF000, 2) + be(0xFC, 1) + be(0xFD, 1) + be(0xF8, 1) +
                         be(0xF8, 1) + be(0, 2) + be(0x0F, 1);
    return box("hvcC", header + be(1, 1) + be(0x80 | 33, 1) + be(1, 2) + be(sps.size(), 2) + sps);
}

// `leading` must already carry its length prefixes. The explicit 4 keeps the slice's final zero
// byte, which a plain literal would lose.
std::string coded_picture(const std::string& leading) {
    // A TRAIL_R slice whose first_slice_segment_in_pic_flag is set.
    return leading + nal_with_length(std::string("\x02\x01\x80\x00", 4));
}

std::string ispe(std::uint64_t width, std::uint64_t height) {
    return full_box("ispe", 0, be(width, 4) + be(height, 4));
}

// The order of the properties matters: tests drop the first to lose the configuration and the last
// to lose the size.
Item coded_item(std::uint64_t width, std::uint64_t height, const std::string& sps) {
    return Item{"hvc1", coded_picture(), {hvcc(sps), ispe(width, height)}, {}, {}};
}

Item coded_item(std::uint64_t width, std::uint64_t height) {
    return coded_item(width, height, hevc_sps(width, height));
}

// Rows and columns are stored less one in a byte each, so 1 to 256 fit. Without `wide`, sizes must
// stay below 65536.
std::string grid_data(int rows, int columns, std::uint64_t width, std::uint64_t height, bool wide) {
    return be(0, 1) + be(wide ? 1 : 0, 1) + be(rows - 1, 1) + be(columns - 1, 1) +
           be(width, wide ? 4 : 2) + be(height, wide ? 4 : 2);
}

Item grid(int rows, int columns, std::uint64_t width, std::uint64_t height,
          std::vector<std::uint64_t> inputs) {
    return Item{"grid",
                grid_data(rows, columns, width, height),
                {ispe(width, height)},
                std::move(inputs),
                {}};
}

std::string heif_file(const std::vector<Item>& items) {
    const std::string ftyp = box("ftyp", std::string("heic") + be(0, 4) + "mif1heic");
    const std::string pitm = full_box("pitm", 0, be(1, 2));
    std::string entries, locations, idat, ipco, ipma, references;
    std::size_t properties = 0, located = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const std::uint64_t id = i + 1;
        entries += full_box("infe", 2, be(id, 2) + be(0, 2) + item.type + std::string(1, '\0'));
        // An item without data gets no location entry, so `located` can be less than the number of
        // items.
        if (!item.data.empty()) {
            // Item, construction method 1 (idat), data reference 0, one extent.
            locations += be(id, 2) + be(1, 2) + be(0, 2) + be(1, 2) + be(idat.size(), 4) +
                         be(item.data.size(), 4);
            // Appended only after the location is written, where idat.size() is this item's
            // offset: after one default coded picture of 8 bytes, the next item starts at 8.
            idat += item.data;
            ++located;
        }
        if (!item.properties.empty()) {
            // 15-bit property indexes.
            ipma += be(id, 2) + be(item.properties.size(), 1);
            for (const std::string& property : item.properties) {
                ipco += property;
                // Indexes start at 1 and run through the whole file, as properties aren't shared:
                // two coded items use 1, 2 and 3, 4.
                ipma += be(++properties, 2);
            }
        }
        if (!item.inputs.empty()) {
            std::string list;
            for (const std::uint64_t input : item.inputs) list += be(input, 2);
            references += box("dimg", be(id, 2) + be(item.inputs.size(), 2) + list);
        }
        if (item.aux_of) references += box("auxl", be(id, 2) + be(1, 2) + be(*item.aux_of, 2));
    }
    std::size_t with_properties = 0;
    for (const Item& item : items) with_properties += item.properties.empty() ? 0 : 1;
    const std::string iinf = full_box("iinf", 0, be(items.size(), 2) + entries);
    // 0x44 declares four-byte offsets and lengths, which must match the entries written above.
    const std::string iloc =
        full_box("iloc", 1, be(0x44, 1) + be(0, 1) + be(located, 2) + locations);
    // Flag 1 in 'ipma' selects the two-byte associations written above.
    const std::string iprp =
        box("iprp",
            box("ipco", ipco) + box("ipma", be(0, 1) + be(1, 3) + be(with_properties, 4) + ipma));
    const std::string iref = references.empty() ? "" : full_box("iref", 0, references);
    return ftyp + full_box("meta", 0, pitm + iinf + iloc + iprp + iref + box("idat", idat));
}

}  // namespace zantrel::heif_files
