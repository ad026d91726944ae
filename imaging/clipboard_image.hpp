#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <QImage>
#include <QImageIOHandler>

namespace zantrel {

// A photo decoded as stored, converted to sRGB and composited onto white as 8-bit RGB
// without alpha (QImage::Format_RGB32 or QImage::Format_RGB888), with the turn that shows it
// upright, which the clipboard writers apply as they write.
struct StoredPhoto {
    QImage image;
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
};

// Throws OsError when the file can't be read and InvalidPhotoError when it can't be decoded.
StoredPhoto read_stored_photo(const std::filesystem::path& path);

// The photo as read_stored_photo gives it, with its turn applied.
// The same failures as read_stored_photo.
QImage open_upright_rgb(const std::filesystem::path& path);

// The photo upright as an uncompressed 24-bit BMP without its 14-byte file header: a packed
// DIB that begins with its BITMAPINFOHEADER (clipboard format CF_DIB). dib_size gives its
// size; write_dib fills exactly that many bytes at `out`, turning the photo as it goes.
std::size_t dib_size(const StoredPhoto& photo);
void write_dib(const StoredPhoto& photo, std::uint8_t* out);

// The image as that packed DIB, in one string.
std::string clipboard_dib(const QImage& image);

}  // namespace zantrel
