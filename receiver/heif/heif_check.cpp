#include <libheif/heif.h>

#include <QtGlobal>
#include <cstddef>

#include "receiver/heif/heif_canvas.hpp"

// The container check that the receiver resolves from this module once it has loaded. Our own
// walk of the boxes comes first and bounds what libheif is given (see heif_canvas.hpp); then
// libheif parses the whole box structure and must find a primary image. A primary image
// composed of tiles or overlaid images must be composed on a canvas of exactly its declared
// size: the pixel limit is checked on the declared size, and the decoder allocates the
// canvas. Nothing is decoded.
// Returns 1 when the data passes. Thread-safe: each call has its own context.
extern "C" Q_DECL_EXPORT int zantrel_heif_check(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!zantrel::heif_within_limits(bytes, size)) return 0;
    heif_context* context = heif_context_alloc();
    if (context == nullptr) return 0;
    int ok = 0;
    if (heif_context_read_from_memory_without_copy(context, data, size, nullptr).code ==
        heif_error_Ok) {
        heif_image_handle* primary = nullptr;
        if (heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok) {
            const zantrel::HeifCanvas canvas = zantrel::heif_primary_canvas(bytes, size);
            const auto declared_width = heif_image_handle_get_ispe_width(primary);
            const auto declared_height = heif_image_handle_get_ispe_height(primary);
            ok = !canvas.derived || (declared_width > 0 && declared_height > 0 &&
                                     *canvas.width == static_cast<std::uint64_t>(declared_width) &&
                                     *canvas.height == static_cast<std::uint64_t>(declared_height));
            heif_image_handle_release(primary);
        }
    }
    heif_context_free(context);
    return ok;
}
