#include "imaging/clipboard_png.hpp"

namespace zantrel {

// The clipboard copy is read once, right away, by a program on the same machine; but a web
// page it is pasted into uploads it, so it is compressed, with the fastest deflate and a
// cheap row filter, on all cores (see png_writer.hpp).
void write_clipboard_png(const StoredPhoto& photo, const PngSink& sink) {
    write_png_rgb(photo.image, photo.turn, sink);
}

std::string clipboard_png(const QImage& image) {
    return png_rgb(image);
}

std::string clipboard_png_file(const std::filesystem::path& path) {
    const StoredPhoto photo = read_stored_photo(path);
    return png_rgb(photo.image, photo.turn);
}

}  // namespace zantrel
