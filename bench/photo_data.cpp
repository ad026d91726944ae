/*
 * Builds synthetic photos and encodes them in memory. grainy_picture computes the pixels and
 * encoded passes them through Qt's image writer; jpeg_of_size repeats the two until the result
 * fits a byte count. heic_of goes through libheif instead, when ZANTREL_BENCH_LIBHEIF is defined.
 * The noise comes from a seeded generator, so equal arguments give equal pixels.
 */
#include "bench/photo_data.hpp"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cstring>

#ifdef ZANTREL_BENCH_LIBHEIF
#include <libheif/heif.h>
#endif

namespace zantrel::bench {

QImage grainy_picture(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    unsigned noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A linear congruential step that relies on unsigned wraparound. The low bits of such
            // a generator repeat quickly, so grain (-64 to 63) and shade (-16 to 15) are cut from
            // higher, separate bits.
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 8) & 0x7F) - 64;
            const int shade = static_cast<int>((noise >> 20) & 0x1F) - 16;
            // Halfway across, red has a base of 100 + 50 = 150 and ranges from 86 to 213. Blue can
            // reach 70 - 64 - 15 = -9, so the clamp is needed.
            line[x] = qRgb(std::clamp(100 + x * 100 / width + grain, 0, 255),
                           std::clamp(90 + y * 120 / height + grain + shade, 0, 255),
                           std::clamp(70 + grain - shade, 0, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return data;
}

QByteArray jpeg_of_size(std::size_t bytes) {
    constexpr int WIDTH = 4000;
    constexpr int QUALITY = 95;
    // Bytes per row from a small trial, then a few shrinking tries until the JPEG fits.
    const QByteArray trial = encoded(grainy_picture(WIDTH, 200), "jpeg", QUALITY);
    const double per_row = static_cast<double>(trial.size()) / 200;
    // Aims at 98.5% of the target to leave little padding. At 3,000 bytes per row, a target of
    // 9,000,000 bytes gives about 2,955 rows.
    int height = std::max(16, static_cast<int>(static_cast<double>(bytes) * 0.985 / per_row));
    for (;;) {
        QByteArray jpeg = encoded(grainy_picture(WIDTH, height), "jpeg", QUALITY);
        if (static_cast<std::size_t>(jpeg.size()) <= bytes) {
            jpeg.append(static_cast<qsizetype>(bytes) - jpeg.size(), '\0');
            return jpeg;
        }
        // Each miss takes off 3% of the rows, for example 2,955 to 2,866.
        height = height * 97 / 100;
    }
}

std::string heic_of(const QImage& image, int quality) {
#ifndef ZANTREL_BENCH_LIBHEIF
    (void)image;
    (void)quality;
    return {};
#else
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    std::string out;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
        heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, quality);
        heif_image* picture = nullptr;
        heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &picture);
        heif_image_add_plane(picture, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        // Rows are copied one by one because both sides may pad them: QImage aligns scan lines to
        // 4 bytes, and libheif reports its own stride.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride, rgb.constScanLine(y),
                        static_cast<std::size_t>(rgb.width()) * 3);
        if (heif_context_encode_image(context, picture, encoder, nullptr, nullptr).code ==
            heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            // libheif takes a C function pointer, so the lambda captures nothing and gets `out`
            // through the user pointer given to heif_context_write.
            writer.write = [](heif_context*, const void* data, size_t size, void* user) {
                static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(context, &writer, &out);
        }
        heif_image_release(picture);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
#endif
}

}  // namespace zantrel::bench
