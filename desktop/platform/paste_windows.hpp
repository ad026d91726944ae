#pragma once

// The Windows paste: the Win32 clipboard with a device-independent bitmap, then Ctrl+V
// (paste_windows.cpp, with the clipboard's system calls in clipboard_windows.cpp).

#include <cstdint>
#include <filesystem>

#include "desktop/platform/paste.hpp"
#include "desktop/platform/paste_steps.hpp"

namespace zantrel {

// The Windows clipboard step: the photo as a packed DIB (CF_DIB).
bool copy_image_to_clipboard(const std::filesystem::path& path, std::uintptr_t owner_hwnd = 0);

// The system's clipboard and keyboard calls.
Win32Clipboard& system_win32_clipboard();

}  // namespace zantrel
