#include "receiver/image_check/image_check.hpp"

#include <atomic>

namespace zantrel {

namespace {

std::atomic<HeifChecker> heif_checker{nullptr};

}  // namespace

void set_heif_checker(HeifChecker checker) {
    heif_checker.store(checker);
}

bool check_heif(std::string_view data) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // stores a new one in between.
    const HeifChecker checker = heif_checker.load();
    return checker != nullptr && checker(data.data(), data.size()) != 0;
}

std::string_view walked_format(std::string_view data) {
    if (data.starts_with("\xff\xd8")) return "JPEG";
    if (data.starts_with("\x89PNG\r\n\x1a\n")) return "PNG";
    if (data.starts_with("GIF87a") || data.starts_with("GIF89a")) return "GIF";
    if (data.size() >= 12 && data.starts_with("RIFF") && data.substr(8, 4) == "WEBP") return "WEBP";
    // Classic TIFF and BigTIFF in either byte order.
    for (const std::string_view magic : {"II*\0", "MM\0*", "II+\0", "MM\0+"})
        if (data.starts_with(std::string_view(magic.data(), 4))) return "TIFF";
    return {};
}

bool bound_image(std::string_view format, std::string_view data) {
    // The other walkers cost a pass over the data at most and allocate nothing: all of them
    // runs here. PNG and TIFF leave their compressed image data for later.
    if (format == "PNG") return bound_png(data);
    if (format == "TIFF") return bound_tiff(data);
    return format != "HEIF" && check_image(format, data);
}

bool finish_check(std::string_view format, std::string_view data) {
    // bound_image walked these whole.
    if (format == "JPEG" || format == "GIF" || format == "WEBP") return true;
    return check_image(format, data);
}

bool check_image(std::string_view format, std::string_view data) {
    if (format == "JPEG") return check_jpeg(data);
    if (format == "PNG") return check_png(data);
    if (format == "GIF") return check_gif(data);
    if (format == "WEBP") return check_webp(data);
    if (format == "TIFF") return check_tiff(data);
    if (format == "HEIF") return check_heif(data);
    return false;
}

}  // namespace zantrel
