#include "receiver/heif/hevc_sps.hpp"

#include <array>

namespace zantrel {

namespace {

constexpr unsigned SPS_NAL_TYPE = 33;
// The last NAL unit type of a coded slice.
constexpr unsigned LAST_SLICE_NAL_TYPE = 31;
// The fields read lie well within this many bytes of the unit's start; the rest of an SPS
// (scaling lists, VUI) is never looked at.
constexpr std::size_t SPS_BYTES_READ = 512;
// profile_tier_level's general part: profile space, tier and profile, 32 compatibility
// flags, 48 bits of constraint flags, the level.
constexpr unsigned GENERAL_PROFILE_BITS = 96;
// hvcC: the fixed fields before numOfArrays, and lengthSizeMinusOne's place in them.
constexpr std::size_t HVCC_HEADER_BYTES = 22;
constexpr std::size_t HVCC_LENGTH_SIZE_AT = 21;
// libheif hands the decoder four-byte NAL lengths, whatever the configuration says.
constexpr unsigned NAL_LENGTH_BYTES = 4;

// MSB-first bits of an SPS with the emulation-prevention bytes (00 00 03) taken out.
class Bits {
public:
    Bits(const std::uint8_t* nal, std::size_t size) {
        int zeros = 0;
        for (std::size_t i = 0; i < size && n_ < bytes_.size(); ++i) {
            if (zeros >= 2 && nal[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = nal[i] == 0 ? zeros + 1 : 0;
            bytes_[n_++] = nal[i];
        }
    }
    bool ok() const { return ok_; }
    std::uint64_t u(unsigned bits) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < bits; ++i) {
            if (at_ >= n_ * 8) {
                ok_ = false;
                return 0;
            }
            v = v << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1u);
            ++at_;
        }
        return v;
    }
    // Exp-Golomb ue(v); values of more than 32 bits are refused.
    std::uint64_t ue() {
        unsigned zeros = 0;
        while (ok_ && u(1) == 0)
            if (++zeros > 32) ok_ = false;
        if (!ok_) return 0;
        return (std::uint64_t{1} << zeros) - 1 + u(zeros);
    }

private:
    std::array<std::uint8_t, SPS_BYTES_READ> bytes_{};
    std::size_t n_ = 0, at_ = 0;
    bool ok_ = true;
};

unsigned nal_type(const std::uint8_t* nal) {
    return (nal[0] >> 1) & 0x3F;
}

}  // namespace

std::optional<HevcPictureSize> hevc_sps_size(const std::uint8_t* nal, std::size_t size) {
    Bits b(nal, size);
    b.u(16);                               // NAL unit header
    b.u(4);                                // sps_video_parameter_set_id
    if (b.u(3) != 0) return std::nullopt;  // sps_max_sub_layers_minus1
    b.u(1);
    b.u(GENERAL_PROFILE_BITS);
    b.ue();  // sps_seq_parameter_set_id
    const std::uint64_t chroma_format = b.ue();
    if (chroma_format > 3) return std::nullopt;
    const bool separate_planes = chroma_format == 3 && b.u(1) == 1;
    HevcPictureSize out;
    out.coded_width = b.ue();
    out.coded_height = b.ue();
    std::uint64_t left = 0, right = 0, top = 0, bottom = 0;
    if (b.u(1) == 1) {
        left = b.ue();
        right = b.ue();
        top = b.ue();
        bottom = b.ue();
    }
    if (!b.ok()) return std::nullopt;
    // The window is in chroma samples: two luma samples across for 4:2:0 and 4:2:2, two down
    // for 4:2:0.
    const std::uint64_t across =
        (chroma_format == 1 || chroma_format == 2) && !separate_planes ? 2 : 1;
    const std::uint64_t down = chroma_format == 1 ? 2 : 1;
    const std::uint64_t crop_x = across * (left + right), crop_y = down * (top + bottom);
    if (crop_x >= out.coded_width || crop_y >= out.coded_height) return std::nullopt;
    out.width = out.coded_width - crop_x;
    out.height = out.coded_height - crop_y;
    return out;
}

std::optional<std::vector<HevcPictureSize>> hvcc_sps_sizes(const std::uint8_t* body,
                                                           std::size_t size) {
    if (size <= HVCC_HEADER_BYTES || (body[HVCC_LENGTH_SIZE_AT] & 3) + 1u != NAL_LENGTH_BYTES)
        return std::nullopt;
    std::vector<HevcPictureSize> out;
    std::size_t at = HVCC_HEADER_BYTES + 1;
    for (unsigned array = 0; array < body[HVCC_HEADER_BYTES]; ++array) {
        if (size - at < 3) return std::nullopt;
        const unsigned type = body[at] & 0x3F;
        const unsigned count = unsigned{body[at + 1]} << 8 | body[at + 2];
        at += 3;
        for (unsigned i = 0; i < count; ++i) {
            if (size - at < 2) return std::nullopt;
            const std::size_t length = std::size_t{body[at]} << 8 | body[at + 1];
            at += 2;
            if (size - at < length) return std::nullopt;
            if (type == SPS_NAL_TYPE) {
                const auto sps = hevc_sps_size(body + at, length);
                if (!sps) return std::nullopt;
                out.push_back(*sps);
            }
            at += length;
        }
    }
    return out;
}

bool scan_hevc_data(const std::uint8_t* data, std::size_t size, HevcStream& stream) {
    std::size_t at = 0;
    while (at < size) {
        if (size - at < NAL_LENGTH_BYTES) return false;
        std::size_t length = 0;
        for (unsigned i = 0; i < NAL_LENGTH_BYTES; ++i) length = length << 8 | data[at + i];
        at += NAL_LENGTH_BYTES;
        if (size - at < length) return false;
        if (length == 0) continue;
        if (length < 2) return false;
        const unsigned type = nal_type(data + at);
        if (type <= LAST_SLICE_NAL_TYPE) {
            if (length < 3) return false;
            // first_slice_segment_in_pic_flag: the slice begins a picture.
            if (data[at + 2] & 0x80) ++stream.pictures;
        } else if (type == SPS_NAL_TYPE) {
            const auto sps = hevc_sps_size(data + at, length);
            if (!sps) return false;
            stream.sps.push_back(*sps);
        }
        at += length;
    }
    return true;
}

}  // namespace zantrel
