// Paste on Windows: the Win32 clipboard with a device-independent bitmap, then Ctrl+V.
#include "desktop/platform/paste_windows.hpp"
#include "base/failures.hpp"
#include "imaging/clipboard_image.hpp"

namespace zantrel {

bool copy_image_to_clipboard(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
    // The photo is read before any memory or the clipboard is touched, so its failures
    // reach the caller with nothing to undo. The bitmap is then written, turned upright,
    // straight into the clipboard's memory block: no turned copy, no second bitmap.
    const StoredPhoto photo = read_stored_photo(path);
    return copy_dib_steps(
        system_win32_clipboard(), dib_size(photo),
        [&](std::uint8_t* block) { write_dib(photo, block); }, owner_hwnd);
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
    try {
        return copy_image_to_clipboard(path, owner_hwnd);
    } catch (const InvalidPhotoError&) {
        return false;
    } catch (const OsError&) {
        return false;
    }
}

PasteResult paste_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
    try {
        return paste_windows_steps(system_win32_clipboard(),
                                   [&] { return copy_image_to_clipboard(path, owner_hwnd); });
    } catch (const InvalidPhotoError&) {
        return PasteResult::because(PasteReason::photo_unreadable);
    } catch (const OsError&) {
        // Opening or reading the stored photo; the clipboard's own refusals answer false.
        return PasteResult::because(PasteReason::photo_unreadable);
    }
}

// Windows asks the system which window is in front at each paste.
void note_own_window_active(bool) {}

}  // namespace zantrel
