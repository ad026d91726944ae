#pragma once

#include <QImage>
#include <filesystem>

namespace zantrel {

// The most bytes that making one thumbnail may decode into: an 80-megapixel photo at 8 bits
// a channel. A photo that needs more (16-bit channels at the largest sizes, in a format that
// can't decode at a smaller size) gets the placeholder.
inline constexpr qint64 THUMBNAIL_DECODE_LIMIT = qint64{80'000'000} * 4;

// The centred square of the stored photo's shorter side, in sRGB, turned upright as its
// orientation says and scaled down to at most `side` x `side` (a smaller square keeps its
// size). Formats that can decode at a smaller size do so; others are decoded whole only within
// THUMBNAIL_DECODE_LIMIT. A null image when the photo can't be read, decoded or fit in that
// limit. Safe on any thread.
QImage make_thumbnail(const std::filesystem::path& path, int side);

// What the row shows for a photo without a thumbnail: a plain picture sign, `side` square.
QImage thumbnail_placeholder(int side);

}  // namespace zantrel
