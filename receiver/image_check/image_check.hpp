#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zantrel {

// What the image library learned from the header alone.
struct ImageHeader {
    // Our name of the format ("JPEG", "PNG", ...); the library's own name in upper case
    // for formats we don't accept ("BMP").
    std::string format;
    // The size that decoding allocates; 0 x 0 for formats we don't accept, whose readers
    // are never asked.
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Identifies the encoded image in `data` through Qt's image IO, reading only the header.
// Data of a format our walkers know reaches Qt only once bound_image() has passed it, and
// only formats we walk are asked for their size. Empty when the data isn't an image Qt can
// identify, its header can't be read or our walker refuses it.
// Safe to call from several threads at once.
std::optional<ImageHeader> identify_image(std::string_view data);

// The format that our walkers know whose signature begins `data` ("JPEG", "PNG", "GIF",
// "WEBP", "TIFF"); empty for any other data, HEIF included.
std::string_view walked_format(std::string_view data);

// What must hold before a reader of the image library may see the data: everything that its
// header parse allocates or loops by is bounded by the data itself (chunk and segment
// lengths, text chunks, IFDs, frames). Decode-free, and its cost doesn't grow with the pixel
// count; what does (PNG's image data, TIFF's Deflate strips) is left to check_image, after
// the pixel limit.
bool bound_image(std::string_view format, std::string_view data);

// Walks the encoded data of `format` (a key of FORMATS) without decoding pixels.
// False when the data is damaged, truncated or inconsistent, or the format is unknown.
bool check_image(std::string_view format, std::string_view data);

// check_image for data that bound_image has already passed: only what that left out is
// walked (PNG's image data, TIFF's strips, HEIF), not the whole file a second time.
bool finish_check(std::string_view format, std::string_view data);

// One walker per format; each bounds-checks every read and allocates nothing that the
// data's declared sizes could drive.
bool check_jpeg(std::string_view data);
bool check_png(std::string_view data);
// check_png without the CRCs and the image data: the part that runs before Qt's reader.
bool bound_png(std::string_view data);
bool check_gif(std::string_view data);
bool check_webp(std::string_view data);
bool check_tiff(std::string_view data);
// check_tiff without inflating Deflate strips: the part that runs before Qt's reader.
bool bound_tiff(std::string_view data);
// Needs the HEIF plugin; false until set_heif_checker() has been given its entry point.
bool check_heif(std::string_view data);

// The size of the canvas that decoding a GIF allocates (width, height); empty when the
// data holds no image descriptor.
std::optional<std::pair<std::int64_t, std::int64_t>> gif_canvas(std::string_view data);

// The canvas of an animated WebP (width, height) as its VP8X header gives it; empty when the
// data isn't an animated WebP. Qt's reader allocates this canvas as soon as it is asked for
// the size, so identification reads it here instead.
std::optional<std::pair<std::int64_t, std::int64_t>> webp_animation_canvas(std::string_view data);

// The HEIF container check lives in the plugin, so that the program itself doesn't
// depend on libheif being present. init_receiver() installs it once the plugin loads.
using HeifChecker = int (*)(const void* data, std::size_t size);
void set_heif_checker(HeifChecker checker);

}  // namespace zantrel

namespace zantrel {

// Makes our HEIF plugin in `plugin_root`/imageformats known to Qt's image IO for the whole
// process and returns its container check; nullptr when the plugin or libheif can't be
// loaded or Qt doesn't then read HEIF. Needs the QCoreApplication to exist.
HeifChecker load_heif_plugin(const std::filesystem::path& plugin_root);

// Adds plugin_root to the folders Qt looks in for plugins, when it holds image-format
// plugins. Adding a folder makes Qt read every plugin list again, which must not happen while
// another thread walks one: a program that loads the plugin on a worker thread calls this on
// its UI thread first, and the worker's own call then changes nothing.
void add_plugin_root(const std::filesystem::path& plugin_root);

// "plugins" beside the running executable.
std::filesystem::path default_plugin_root();

}  // namespace zantrel
