#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Images for the photo checks, made by the tests themselves.
namespace zantrel::test_images {

// A QCoreApplication for Qt's image plugins, made once per test program.
void ensure_qt_app();

// The build's plugin folder (holds imageformats/ with our HEIF plugin).
std::filesystem::path plugin_root();

// `format` as Qt's writer makes it ("jpeg", "png", "webp", "tiff", "bmp") from a noisy
// picture of w x h; quality -1 keeps the writer's default.
std::string encode(const char* format, int w, int h, int quality = -1, bool progressive = false,
                   bool alpha = false);

// A black 8-bit grey PNG whose IHDR says w x h and whose data holds the first `rows` rows:
// with one row, the header of a huge image without its size (refused by the pixel limit
// before its data is looked at, or as cut short).
std::string png_with_header(std::uint32_t w, std::uint32_t h, std::uint32_t rows = 1);

// One PNG chunk: length, type, `payload` and its CRC.
std::string png_chunk(const char* type, const std::string& payload);

// One RIFF chunk: tag, little-endian length, `payload` and its pad byte.
std::string riff_chunk(const char* tag, const std::string& payload);

// A frame of an animated WebP: its place on the canvas and the size ANMF gives it.
struct WebpFrame {
    std::uint32_t x = 0, y = 0, w = 16, h = 16;
};

// An animated WebP: VP8X with the animation flag and the canvas, ANIM (after the frames
// unless `anim_first`), then one ANMF per frame, each holding a 16 x 16 lossless image.
std::string webp_animated(std::uint32_t canvas_w, std::uint32_t canvas_h,
                          const std::vector<WebpFrame>& frames, bool anim_first = true);

// Hand-made GIFs: one frame, and two frames with extensions and a local colour table.
std::string gif_still();
std::string gif_animated();

// A 2 x 2 grey TIFF in big-endian byte order with one strip.
std::string tiff_big_endian();

// A HEIF of w x h from libheif's HEVC encoder; empty when this system has none.
std::string heif(int w, int h);

// A flat HEIF of w x h in `rgb` tagged with `icc` as its profile, or, when that is empty,
// with nclx Display P3 (its primaries and the sRGB transfer); empty without an encoder.
std::string heif_tagged(int w, int h, const std::uint8_t (&rgb)[3], const std::string& icc);

// `data` with bytes appended up to exactly `size` bytes (after the image's end).
std::string padded(std::string data, std::size_t size);

}  // namespace zantrel::test_images
