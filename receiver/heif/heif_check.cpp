#include <libheif/heif.h>

#include <QtGlobal>
#include <cstddef>

// The container check that the receiver resolves from this module once it has loaded:
// libheif parses the whole box structure and must find a primary image. Nothing is decoded.
// Returns 1 when the data passes. Thread-safe: each call has its own context.
extern "C" Q_DECL_EXPORT int zantrel_heif_check(const void* data, std::size_t size) {
    heif_context* context = heif_context_alloc();
    if (context == nullptr) return 0;
    int ok = 0;
    if (heif_context_read_from_memory_without_copy(context, data, size, nullptr).code ==
        heif_error_Ok) {
        heif_image_handle* primary = nullptr;
        if (heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok) {
            ok = 1;
            heif_image_handle_release(primary);
        }
    }
    heif_context_free(context);
    return ok;
}
