#pragma once

#include <QImage>
#include <filesystem>

namespace zantrel {

// The stored photo turned upright as its EXIF orientation says, scaled so that it covers a
// `side` x `side` square and cut to that square around its centre. Formats that can decode
// at a smaller size do so, so a large photo is never decoded whole. A null image when the
// photo can't be read or decoded. Safe on any thread.
QImage make_thumbnail(const std::filesystem::path& path, int side);

}  // namespace zantrel
