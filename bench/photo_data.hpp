#pragma once

// Photo-like test data for the benchmarks, made with Qt's own encoders.

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <string>

namespace zantrel::bench {

// A noisy colour picture (gradients under strong grain), which JPEG can't squeeze much:
// like a high-ISO camera photo.
QImage grainy_picture(int width, int height, unsigned seed = 1);

// A baseline JPEG of grainy_picture at quality 95 whose size is exactly `bytes`: the
// picture's height is chosen so that the JPEG comes out just below `bytes`, and the rest is
// filled with zero bytes after the end-of-image marker, as cameras append data there.
QByteArray jpeg_of_size(std::size_t bytes);

// `image` encoded by Qt in `format` ("png", "gif", "webp", "tiff", "heic", ...) at `quality`
// (-1: the writer's default). Empty when Qt can't write that format.
QByteArray encoded(const QImage& image, const char* format, int quality = -1);

// `image` as HEIC as phones store photos: a grid of 512 x 512 tiles, each coded by libheif's
// HEVC encoder. Empty when the benchmarks were built without libheif or it has no HEVC encoder.
std::string heic_of(const QImage& image, int quality = 50);

}  // namespace zantrel::bench
