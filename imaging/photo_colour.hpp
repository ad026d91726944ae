#pragma once

#include <QImage>
#include <QRect>

namespace zantrel {

// Converts `image` to sRGB from the colour space its reader found (an embedded ICC profile,
// PNG's gAMA and cHRM, HEIF's colour information), so that what is pasted looks as a colour-
// managed browser shows the photo. An image without one, or with one that Qt can't transform
// (profiles built on lookup tables), keeps its values, which is how untagged photos are shown.
void convert_to_srgb(QImage& image);

// Composites `image` onto white and leaves 8-bit RGB without alpha (QImage::Format_RGB32, or
// QImage::Format_RGB888 where the decoder gave that): a transparent pixel pastes as the white
// page it is shown on, never as the colour its transparent bytes happen to hold. An opaque
// image is only converted.
void flatten_onto_white(QImage& image);

// Makes every pixel outside `defined` fully transparent: the part of an animation's canvas
// that its first frame doesn't cover, which the reader may leave as whatever memory held
// before. Nothing changes when `defined` is empty or covers the whole image.
void clear_outside(QImage& image, QRect defined);

}  // namespace zantrel
