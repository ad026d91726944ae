/*
 * Sends image data to the walker for its format name; the HEIF walker is a process-wide pointer
 * installed at run time.
 */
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
