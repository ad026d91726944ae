// Paste on Windows: the Win32 clipboard with a device-independent bitmap, then Ctrl+V.
#include "desktop/platform/paste_windows.hpp"
#include "base/failures.hpp"
#include "desktop/platform/decode_helper.hpp"

namespace zantrel {

namespace {

constexpr std::uint64_t DIB_HEADER_BYTES = 40;
// The largest bitmap of an accepted photo (80,000,000 pixels at the most): one pixel wide,
// each row padded to 4 bytes.
constexpr std::uint64_t MAX_DIB_BYTES = DIB_HEADER_BYTES + 4 * std::uint64_t{80'000'000};

}  // namespace

}  // namespace zantrel

namespace zantrel {

bool copy_image_to_clipboard(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
    // The decode helper makes the bitmap; its size comes first, so the clipboard's memory
    // block is allocated once and the bitmap read from the helper straight into it: no second
    // copy. A helper that fails, at any point, throws before the clipboard is opened, and the
    // block is freed.
    DecodeHelper helper(DecodeRequest::of(path, DecodeOutput::clipboard_dib));
    char head[8];
    helper.read_exactly(head, sizeof head);
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(head[i]);
    if (size < DIB_HEADER_BYTES || size > MAX_DIB_BYTES)
        throw DecodeFailed(DecodeFailed::Why::bad_output, "the helper's bitmap has no valid size");
    return copy_dib_steps(
        system_win32_clipboard(), static_cast<std::size_t>(size),
        [&](std::uint8_t* block) {
            helper.read_exactly(reinterpret_cast<char*>(block), static_cast<std::size_t>(size));
            helper.finish();
        },
        owner_hwnd);
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
    try {
        return copy_image_to_clipboard(path, owner_hwnd);
    } catch (const DecodeFailed&) {
        return false;
    } catch (const OsError&) {
        return false;
    }
}

PasteResult paste_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
    try {
        return paste_windows_steps(system_win32_clipboard(),
                                   [&] { return copy_image_to_clipboard(path, owner_hwnd); });
    } catch (const DecodeFailed&) {
        // The helper couldn't make the bitmap: the photo, or a limit it ran into.
        return PasteResult::because(PasteReason::photo_unreadable);
    } catch (const OsError&) {
        // Opening or reading the stored photo; the clipboard's own refusals answer false.
        return PasteResult::because(PasteReason::photo_unreadable);
    }
}

// Windows asks the system which window is in front at each paste.
void note_own_window_active(bool) {}

}  // namespace zantrel
