/*
 * Walks JPEG segments or PNG chunks down to the TIFF structure inside, reads the orientation
 * number there and expresses it as a Qt transformation. The first bytes of the file pick the
 * walker, and both walkers end in the same TIFF parser. At each level 0 means no usable
 * orientation, which becomes no turn at all. The parsing works on views into the caller's bytes
 * and copies nothing.
 */
#include "imaging/photo_orientation.hpp"

#include <QImage>
#include <QTransform>
#include <cstdint>

namespace zantrel {

namespace {

constexpr std::string_view JPEG_START("\xFF\xD8", 2);
constexpr std::string_view PNG_SIGNATURE("\x89PNG\r\n\x1A\n", 8);
// The length is spelled out because a view built from the bare literal would end at the first zero
// byte.
constexpr std::string_view EXIF_PREFIX("Exif\0\0", 6);
constexpr std::uint16_t ORIENTATION_TAG = 0x0112;
constexpr std::uint16_t TYPE_SHORT = 3;

// Goes through unsigned char because plain char may be signed: 0xFF would widen to a negative
// number and spoil the shifts and ORs built on it.
std::uint32_t byte_at(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]);
}

// Does no range check, so at + 1 must already be known to lie inside the data; be32 likewise needs
// at + 3.
std::uint32_t be16(std::string_view data, std::size_t at) {
    return byte_at(data, at) << 8 | byte_at(data, at + 1);
}

std::uint32_t be32(std::string_view data, std::size_t at) {
    return be16(data, at) << 16 | be16(data, at + 2);
}

// The orientation tag of IFD0 in a TIFF structure (the body of EXIF), 0 when absent or
// malformed. Every read is checked against the structure's own length.
int tiff_orientation(std::string_view tiff) {
    if (tiff.size() < 8) return 0;
    const bool little = tiff.substr(0, 4) == std::string_view("II*\0", 4);
    if (!little && tiff.substr(0, 4) != std::string_view("MM\0*", 4)) return 0;
    // The same tag is stored as 12 01 in a little-endian structure and 01 12 in a big-endian one;
    // both read as 0x0112.
    const auto u16 = [&](std::size_t at) {
        return little ? byte_at(tiff, at) | byte_at(tiff, at + 1) << 8 : be16(tiff, at);
    };
    const auto u32 = [&](std::size_t at) {
        return little ? u16(at) | u16(at + 2) << 16 : be32(tiff, at);
    };
    // Offsets count from the start of the TIFF structure, not of the file.
    const std::size_t ifd = u32(4);
    if (ifd > tiff.size() - 2) return 0;
    const std::size_t entries = u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries follow the two-byte count, 12 bytes each: tag, type, number of values, then the
        // value.
        const std::size_t entry = ifd + 2 + 12 * i;
        if (entry > tiff.size() - 12) return 0;
        if (u16(entry) != ORIENTATION_TAG) continue;
        if (u16(entry + 2) != TYPE_SHORT || u32(entry + 4) != 1) return 0;
        // A single SHORT fills the first two bytes of the four-byte value field in either byte
        // order. Big-endian 00 06 00 00 is 6, where a 32-bit read would give 0x60000.
        const auto value = static_cast<int>(u16(entry + 8));
        return value >= 1 && value <= 8 ? value : 0;
    }
    return 0;
}

int jpeg_orientation(std::string_view jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (byte_at(jpeg, at) != 0xFF) return 0;
        const std::uint32_t marker = byte_at(jpeg, at + 1);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // Markers without a length; the scan or the end means no more metadata.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 0;
        // The length counts its own two bytes but not the marker, so 2 means an empty body. With
        // at = 2 and a length of 16, the next marker is at 20.
        const std::size_t length = be16(jpeg, at + 2);
        if (length < 2 || length > jpeg.size() - at - 2) return 0;
        const std::string_view body = jpeg.substr(at + 4, length - 2);
        if (marker == 0xE1 && body.substr(0, EXIF_PREFIX.size()) == EXIF_PREFIX)
            if (const int found = tiff_orientation(body.substr(EXIF_PREFIX.size()))) return found;
        at += 2 + length;
    }
    return 0;
}

int png_orientation(std::string_view png) {
    std::size_t at = PNG_SIGNATURE.size();
    // 12 bytes surround each chunk's data: length, type and CRC. After the signature, a 13-byte
    // IHDR puts the next chunk at 8 + 12 + 13 = 33.
    while (at + 12 <= png.size()) {
        const std::size_t length = be32(png, at);
        if (length > png.size() - at - 12) return 0;
        const std::string_view type = png.substr(at + 4, 4);
        if (type == "eXIf") return tiff_orientation(png.substr(at + 8, length));
        if (type == "IEND") return 0;
        at += 12 + length;
    }
    return 0;
}

}  // namespace

int exif_orientation(std::string_view file) {
    if (file.substr(0, JPEG_START.size()) == JPEG_START) return jpeg_orientation(file);
    if (file.substr(0, PNG_SIGNATURE.size()) == PNG_SIGNATURE) return png_orientation(file);
    return 0;
}

QImageIOHandler::Transformations exif_turn(int orientation) {
    switch (orientation) {
        case 2:
            return QImageIOHandler::TransformationMirror;
        case 3:
            return QImageIOHandler::TransformationRotate180;
        case 4:
            return QImageIOHandler::TransformationFlip;
        case 5:
            // The flip sends row y to h - 1 - y and the clockwise turn then makes that column y,
            // so together they swap x and y.
            return QImageIOHandler::TransformationFlipAndRotate90;
        case 6:
            return QImageIOHandler::TransformationRotate90;
        case 7:
            return QImageIOHandler::TransformationMirrorAndRotate90;
        case 8:
            return QImageIOHandler::TransformationRotate270;
        default:
            return QImageIOHandler::TransformationNone;
    }
}

QImageIOHandler::Transformations photo_turn(std::string_view file,
                                            QImageIOHandler::Transformations reader_turn) {
    const bool ours = file.substr(0, JPEG_START.size()) == JPEG_START ||
                      file.substr(0, PNG_SIGNATURE.size()) == PNG_SIGNATURE;
    // A JPEG or PNG without an orientation gets no turn, even if the reader reported one.
    return ours ? exif_turn(exif_orientation(file)) : reader_turn;
}

QImage turned(const QImage& image, QImageIOHandler::Transformations turn) {
    // Qt builds its turns from three bits: a half turn is mirror plus flip, and 270 degrees is
    // those two plus the quarter turn. Testing the bits singly therefore covers all eight cases,
    // provided the quarter turn comes last.
    QImage out = image.mirrored(turn & QImageIOHandler::TransformationMirror,
                                turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        out = out.transformed(QTransform().rotate(90));
    return out;
}

}  // namespace zantrel
