#pragma once

#include <filesystem>
#include <string>

#include <QImage>

namespace zantrel {

// Opens the photo with its EXIF orientation applied and converted to 8-bit RGB without alpha
// (QImage::Format_RGB32).
// Throws OsError when the file can't be read and InvalidPhotoError when it can't be decoded.
QImage open_upright_rgb(const std::filesystem::path& path);

// The image as PNG with settings chosen for speed: the clipboard is a local hand-over.
std::string clipboard_png(const QImage& image);

// The same as clipboard_png(open_upright_rgb(path)), with the same failures, but the photo's
// orientation is applied while the PNG is written, without a turned copy of the photo.
std::string clipboard_png_file(const std::filesystem::path& path);

// The image as an uncompressed 24-bit BMP without its 14-byte file header: a packed DIB
// that begins with its BITMAPINFOHEADER (clipboard format CF_DIB).
std::string clipboard_dib(const QImage& image);

}  // namespace zantrel
