/*
 * Finds the decoding helper, words its command line and turns its output into a PNG string or a
 * thumbnail image. Both decode functions start a DecodeHelper, read its output and then call
 * finish(), so a result is returned only after the helper has ended successfully. They differ on
 * failure: the PNG path lets exceptions through, while the thumbnail path turns them into a null
 * image.
 */
#include "desktop/platform/decode_helper.hpp"

#include <array>
#include <cstring>
#include <exception>
#include <system_error>

namespace zantrel {

namespace {

#ifdef _WIN32
constexpr const char* HELPER_NAME = "zantrel-decode.exe";
#else
constexpr const char* HELPER_NAME = "zantrel-decode";
#endif

constexpr std::array<char, 4> THUMBNAIL_MAGIC{'Z', 'T', 'H', '1'};

// Starts at the highest byte, so the bytes 00 01 00 00 give 256 on a host of either byte order.
// Without the unsigned cast, a byte from 0x80 up could sign-extend over the bytes already
// gathered.
std::uint32_t get_le32(const char* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

}  // namespace

std::filesystem::path decode_helper_beside(const std::filesystem::path& program_dir) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(program_dir / HELPER_NAME, ec))
        return program_dir / HELPER_NAME;
    if (std::filesystem::is_regular_file(program_dir.parent_path() / HELPER_NAME, ec))
        return program_dir.parent_path() / HELPER_NAME;
    // With no helper in either place the path beside the program is still returned, so the caller
    // never gets an empty path.
    return program_dir / HELPER_NAME;
}

std::vector<std::string> decode_helper_args(const DecodeRequest& request) {
    std::vector<std::string> args;
    switch (request.output) {
        case DecodeOutput::clipboard_png:
            args = {"png"};
            break;
        case DecodeOutput::clipboard_dib:
            args = {"dib"};
            break;
        case DecodeOutput::thumbnail:
            args = {"thumbnail", std::to_string(request.side)};
            break;
    }
    return args;
}

// One read may return less than asked for, so this loops until the buffer is full; a size of 0
// reads nothing.
void DecodeHelper::read_exactly(char* out, std::size_t size) {
    while (size > 0) {
        const std::size_t got = read_some(out, size);
        if (got == 0)
            throw DecodeFailed(DecodeFailed::Why::bad_output, "the helper's output ended early");
        out += got;
        size -= got;
    }
}

std::string decode_clipboard_png(const std::filesystem::path& photo) {
    DecodeHelper helper(DecodeRequest::of(photo, DecodeOutput::clipboard_png));
    std::string png;
    char piece[1 << 16];
    while (const std::size_t got = helper.read_some(piece, sizeof piece)) png.append(piece, got);
    // A helper can fail after writing part of its output; finish() then throws and the partial PNG
    // is dropped.
    helper.finish();
    return png;
}

QImage decode_thumbnail(const std::filesystem::path& photo, int side, const DecodeLimits& limits) {
    if (side <= 0) return {};
    try {
        DecodeHelper helper(DecodeRequest::of(photo, DecodeOutput::thumbnail, side, limits));
        // Four bytes of magic, then width and height at offsets 4 and 8.
        std::array<char, 12> head{};
        helper.read_exactly(head.data(), head.size());
        const std::uint32_t width = get_le32(head.data() + 4);
        const std::uint32_t height = get_le32(head.data() + 8);
        // Only ever what was asked for: a helper can't make this process allocate more.
        if (std::memcmp(head.data(), THUMBNAIL_MAGIC.data(), THUMBNAIL_MAGIC.size()) != 0 ||
            width == 0 || height == 0 || width > static_cast<std::uint32_t>(side) ||
            height > static_cast<std::uint32_t>(side))
            return {};
        QImage image(static_cast<int>(width), static_cast<int>(height),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return {};
        // Rows arrive without padding, 4 bytes a pixel: a 256 by 192 thumbnail is 192 reads of
        // 1024 bytes.
        for (int y = 0; y < image.height(); ++y)
            helper.read_exactly(reinterpret_cast<char*>(image.scanLine(y)), std::size_t{width} * 4);
        // Bytes left over after the last row, or a failure status, throw here and discard the
        // filled image.
        helper.finish();
        return image;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace zantrel
