#pragma once

#include <QImage>

namespace zantrel {

// Resamples `source` to `width` x `height` with a separable Lanczos filter of three lobes
// (widened by the scale factor when shrinking, so that every source pixel contributes).
// Colour is weighted by alpha, so transparent pixels lend no colour to their neighbours.
// The result is non-premultiplied RGBA, 8 bits a channel (QImage::Format_RGBA8888).
QImage lanczos_resize(const QImage& source, int width, int height);

}  // namespace zantrel
