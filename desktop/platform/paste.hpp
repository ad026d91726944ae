#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "desktop/platform/paste_result.hpp"

namespace zantrel {

// How long each clipboard or keystroke program may run before it is ended.
inline constexpr std::chrono::milliseconds PASTE_TOOL_LIMIT{15000};

// Puts the stored photo on the clipboard and sends the paste keystroke to the active window.
// Pasted when the keystroke was sent; otherwise why not: the application's own window in
// front (nothing is then copied or typed: Windows, and Linux where the display tells), a
// photo that can't be opened or decoded (before the clipboard is touched), a tool that isn't
// installed, or one that failed or hung. `owner_hwnd` is the application's main window: on
// Windows the native window that owns the clipboard while it is open, on Linux the X window
// id; 0 for none. Runs on the calling thread; call it under the paste lock.
PasteResult paste_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd = 0);

// Puts the stored photo on the clipboard as paste_image does (upright, without alpha) and
// sends no keystroke: the photo is there for the user to paste where they like. True when
// the clipboard took it, false on any of paste_image's failures. Call it under the paste lock, so
// that it never lands between another photo's copy and its keystroke.
bool copy_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd = 0);

// Called on the UI thread whenever the application's windows gain or lose the keyboard
// focus; the paste on a handler thread reads it (Linux: on Wayland, and on an X display
// that can't be asked which window is active). Elsewhere the system is asked at each paste.
void note_own_window_active(bool active);

}  // namespace zantrel
