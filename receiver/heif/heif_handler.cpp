/*
 * Turns a HEIF file into a QImage for Qt's image reading. can_read() judges by brand alone, from
 * peeked bytes. read() and option() both go through open(), which on its first call loads the
 * bytes, has heif_within_limits() bound the cost of decoding and then lets libheif parse them;
 * later calls reuse what is kept in data_, context_ and primary_. read() decodes the primary image
 * to interleaved RGB or RGBA, copies it into Qt's memory and tags it with the result of
 * colour_space_of().
 */
#include "receiver/heif/heif_handler.hpp"

#include <libheif/heif.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <thread>

#include "receiver/heif/heif_canvas.hpp"

namespace zantrel {

namespace {

// How far into the file the 'ftyp' box is looked at for brands.
constexpr qint64 BRAND_PEEK_BYTES = 64;

// Brands of HEVC-coded HEIF images and sequences.
constexpr std::array<std::string_view, 8> HEVC_BRANDS = {"heic", "heix", "hevc", "hevx",
                                                         "heim", "heis", "hevm", "hevs"};
// Generic HEIF brands; files with them may hold AV1 (AVIF), which isn't ours.
constexpr std::array<std::string_view, 2> GENERIC_BRANDS = {"mif1", "msf1"};
// One of these among the compatible brands rules out a file whose major brand is generic.
constexpr std::array<std::string_view, 2> AVIF_BRANDS = {"avif", "avis"};

template <std::size_t N>
bool among(std::string_view brand, const std::array<std::string_view, N>& brands) {
    for (auto b : brands)
        if (b == brand) return true;
    return false;
}

// Each byte goes through unsigned char because plain char may be signed, and a byte of 0x80 or
// more would then widen with its upper bits set. The bytes 00 00 00 18 give 24.
std::uint32_t be32(const char* p) {
    return std::uint32_t{static_cast<unsigned char>(p[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(p[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(p[2])} << 8 | static_cast<unsigned char>(p[3]);
}

// The primary image's colour space: its ICC profile, or one built from its nclx
// primaries and transfer. Invalid (the values are shown as they are) when there is none,
// or the transfer is one Qt can't express, such as PQ or HLG.
QColorSpace colour_space_of(const heif_image_handle* handle) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            // The size is asked for first, since libheif writes the profile into memory that the
            // caller provides.
            QByteArray icc(
                static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
            if (icc.isEmpty() ||
                heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
                return {};
            return QColorSpace::fromIccProfile(icc);
        }
        case heif_color_profile_type_nclx:
            break;
        default:
            return {};
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok) return {};
    // libheif allocates the nclx struct; this owner frees it on each return below.
    const std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> owned(
        nclx, heif_nclx_color_profile_free);
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    float gamma = 0;
    switch (nclx->transfer_characteristics) {
        case heif_transfer_characteristic_IEC_61966_2_1:
        case heif_transfer_characteristic_unspecified:
        // The BT.709 family, which encoders write for photos too, is shown as sRGB.
        case heif_transfer_characteristic_ITU_R_BT_709_5:
        case heif_transfer_characteristic_ITU_R_BT_601_6:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
            break;
        case heif_transfer_characteristic_linear:
            transfer = QColorSpace::TransferFunction::Linear;
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            transfer = QColorSpace::TransferFunction::Gamma;
            gamma = 2.2F;
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            transfer = QColorSpace::TransferFunction::Gamma;
            gamma = 2.8F;
            break;
        default:
            return {};
    }
    // With neither primaries nor transfer specified the profile says nothing, so the image stays
    // untagged. If just one is missing, sRGB's stands in for it: unspecified primaries with a
    // linear transfer give linear light on sRGB primaries.
    if (nclx->color_primaries == heif_color_primaries_unspecified &&
        nclx->transfer_characteristics == heif_transfer_characteristic_unspecified)
        return {};
    if (nclx->color_primaries == heif_color_primaries_unspecified ||
        nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5)
        return QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
    // Other primaries are passed to Qt as the xy chromaticities that the struct carries for the
    // white point and the three colours.
    return QColorSpace(QPointF(nclx->color_primary_white_x, nclx->color_primary_white_y),
                       QPointF(nclx->color_primary_red_x, nclx->color_primary_red_y),
                       QPointF(nclx->color_primary_green_x, nclx->color_primary_green_y),
                       QPointF(nclx->color_primary_blue_x, nclx->color_primary_blue_y), transfer,
                       gamma);
}

}  // namespace

// primary_ stays null until open() has succeeded completely; later calls of open() take their
// answer from it.
HeifHandler::HeifHandler()
    : context_(nullptr, heif_context_free), primary_(nullptr, heif_image_handle_release) {}

// Members are destroyed in reverse order of declaration: primary_, context_, then data_. The bytes
// that libheif uses without a copy so outlive the context.
HeifHandler::~HeifHandler() = default;

bool HeifHandler::can_read(QIODevice* device) {
    const QByteArray head = device->peek(BRAND_PEEK_BYTES);
    // Twelve bytes hold the box size, the type and the major brand.
    if (head.size() < 12 || std::string_view(head.constData() + 4, 4) != "ftyp") return false;
    const std::string_view major(head.constData() + 8, 4);
    if (among(major, HEVC_BRANDS)) return true;
    if (!among(major, GENERIC_BRANDS)) return false;
    // The compatible brands start at byte 16, after the 4-byte minor version, and are followed to
    // the end of the box or of the peeked bytes, whichever is first. A box of 24 bytes holds two,
    // at 16 and 20.
    const qsizetype box_end = std::min<qsizetype>(head.size(), be32(head.constData()));
    for (qsizetype at = 16; at + 4 <= box_end; at += 4)
        if (among(std::string_view(head.constData() + at, 4), AVIF_BRANDS)) return false;
    return true;
}

// Nothing is parsed here, so open() may still refuse a file that passes.
bool HeifHandler::canRead() const {
    if (device() == nullptr || !can_read(device())) return false;
    const_cast<HeifHandler*>(this)->setFormat("heif");
    return true;
}

bool HeifHandler::open() const {
    if (tried_) return primary_ != nullptr;
    // Set before anything can fail: a refused file stays refused, and the device, which readAll()
    // has moved on, isn't read again.
    tried_ = true;
    if (device() == nullptr) return false;
    // A buffer in memory is parsed where it lies; anything else is read in once.
    qsizetype offset = 0;
    if (auto* buffer = qobject_cast<QBuffer*>(device())) {
        // Copying a QByteArray shares its storage, so data_ keeps these bytes alive even if the
        // buffer is later given others.
        data_ = buffer->data();
        offset = static_cast<qsizetype>(buffer->pos());
    } else {
        data_ = device()->readAll();
    }
    // This also refuses empty input and a buffer already at its end.
    if (offset < 0 || offset >= data_.size()) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data_.constData() + offset);
    const auto size = static_cast<std::size_t>(data_.size() - offset);
    // libheif never sees a file whose decode our own walk of its boxes hasn't bounded.
    if (!heif_within_limits(bytes, size)) return false;
    context_.reset(heif_context_alloc());
    if (!context_) return false;
    // Tiles are decoded on every core (libheif's default is four threads).
    heif_context_set_max_decoding_threads(
        context_.get(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    // From here on the context points into data_, which must not change while context_ is in use.
    const heif_error read =
        heif_context_read_from_memory_without_copy(context_.get(), bytes, size, nullptr);
    if (read.code != heif_error_Ok) return false;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context_.get(), &primary).code != heif_error_Ok)
        return false;
    primary_.reset(primary);
    return true;
}

bool HeifHandler::read(QImage* image) {
    if (!open()) return false;
    // Three or four bytes per pixel: the chroma asked of libheif, the QImage format and row_bytes
    // must all agree on it.
    const bool alpha = heif_image_handle_has_alpha_channel(primary_.get()) != 0;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(
        primary_.get(), &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok) return false;
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> owned(decoded,
                                                                         heif_image_release);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (plane == nullptr || width <= 0 || height <= 0) return false;
    // The pixels go into a separate image first, so a failed read leaves the caller's untouched.
    QImage out;
    if (!allocateImage(QSize(width, height),
                       alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, &out))
        return false;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
    // Rows are copied singly because the two strides can differ: QImage aligns each row to 4
    // bytes, so 5 RGB pixels take 15 bytes in a row of 16. The cast keeps the offset of a large
    // image from overflowing int.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), plane + static_cast<std::ptrdiff_t>(y) * stride, row_bytes);
    // This only labels the image; the pixel values aren't converted.
    out.setColorSpace(colour_space_of(primary_.get()));
    *image = std::move(out);
    return true;
}

bool HeifHandler::supportsOption(ImageOption option) const {
    return option == Size;
}

QVariant HeifHandler::option(ImageOption option) const {
    // Opens the container if need be but decodes nothing; a later read() reuses the same handle.
    if (option != Size || !open()) return {};
    return QSize(heif_image_handle_get_width(primary_.get()),
                 heif_image_handle_get_height(primary_.get()));
}

}  // namespace zantrel
