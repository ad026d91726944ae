#pragma once

// The clipboard's PNG, for the systems whose clipboards take one (Linux and macOS; Windows
// takes a bitmap, clipboard_image.hpp).

#include <filesystem>
#include <string>

#include <QImage>

#include "imaging/clipboard_image.hpp"
#include "imaging/png_writer.hpp"

namespace zantrel {

// The photo upright as the clipboard's PNG, handed to `sink` as it is made.
void write_clipboard_png(const StoredPhoto& photo, const PngSink& sink);

// The image as the clipboard's PNG.
std::string clipboard_png(const QImage& image);

// The photo at `path` upright as the clipboard's PNG, in one string.
std::string clipboard_png_file(const std::filesystem::path& path);

}  // namespace zantrel
