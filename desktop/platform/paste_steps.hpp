#pragma once

// The Windows and macOS paste algorithms, written against thin interfaces of the system calls
// they make, so the same steps run here with stand-ins. Plain C++: no Qt, no system headers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/platform/paste_result.hpp"
#include "desktop/platform/process.hpp"

namespace zantrel {

// The user32 and kernel32 calls of a Windows paste. Handles travel as opaque pointers.
class Win32Clipboard {
public:
    virtual ~Win32Clipboard() = default;
    virtual std::uintptr_t foreground_window() = 0;
    // The id of the process that owns `window` (asked even for no window, as the system is).
    virtual std::uint32_t window_process_id(std::uintptr_t window) = 0;
    virtual std::uint32_t current_process_id() = 0;
    virtual void key_event(std::uint8_t virtual_key, std::uint8_t scan_code, std::uint32_t flags,
                           std::uintptr_t extra_info) = 0;
    virtual void* global_alloc(unsigned flags, std::size_t size) = 0;
    virtual void* global_lock(void* block) = 0;
    virtual void global_unlock(void* block) = 0;
    virtual void global_free(void* block) = 0;
    virtual bool open_clipboard(std::uintptr_t owner) = 0;
    virtual bool empty_clipboard() = 0;
    virtual void* set_clipboard_data(unsigned format, void* block) = 0;
    virtual void close_clipboard() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

inline constexpr unsigned CF_DIB_FORMAT = 8;
inline constexpr unsigned GMEM_MOVEABLE_FLAG = 2;
inline constexpr int CLIPBOARD_OPEN_ATTEMPTS = 10;
inline constexpr std::chrono::milliseconds CLIPBOARD_RETRY_PAUSE{50};
inline constexpr std::uint8_t VK_CONTROL_KEY = 17;
inline constexpr std::uint8_t VK_V_KEY = 86;
inline constexpr std::uint32_t KEY_UP_FLAG = 2;

// What a failed Windows or macOS paste names as the part that failed; none of them is a
// package to install.
inline constexpr const char* WIN32_CLIPBOARD_TOOL = "Windows clipboard";
inline constexpr const char* WIN32_KEYBOARD_TOOL = "Windows keyboard input";
inline constexpr const char* MAC_PASTEBOARD_TOOL = "macOS pasteboard";

// paste_image on Windows: the foreground checks, then `copy` (the clipboard step), then
// Ctrl+V as four key events. No window in front (the keys would go nowhere) and a clipboard
// that refuses the photo are failures of the system's part; the application's own window
// in front is own_window.
PasteResult paste_windows_steps(Win32Clipboard& system, const std::function<bool()>& copy);

// The clipboard step once the photo is decoded: a movable block of `size` bytes, which
// `fill` writes the bitmap into (the only copy of it), 10 attempts to open the clipboard,
// then CF_DIB. The block is freed on every path on which the clipboard did not take it;
// once opened, the clipboard is closed exactly once.
bool copy_dib_steps(Win32Clipboard& system, std::size_t size,
                    const std::function<void(std::uint8_t*)>& fill, std::uintptr_t owner);
// The same with a bitmap already made.
bool copy_dib_steps(Win32Clipboard& system, std::string_view dib, std::uintptr_t owner);

// The AppKit general pasteboard.
class MacPasteboard {
public:
    virtual ~MacPasteboard() = default;
    // Whether NSPasteboard and NSImage can be reached.
    virtual bool available() = 0;
    virtual void clear_contents() = 0;
    // Writes one NSImage made from the PNG data, which it takes over (no copy is made);
    // false when the pasteboard refuses it.
    virtual bool write_png_image(std::string png) = 0;
};

// The words of the osascript run that types Cmd+V through System Events.
ProcessRequest mac_keystroke_request(std::chrono::milliseconds limit);

// The pasteboard step on its own: the photo that `encode_png` gives, as one image. False when
// AppKit can't be reached or the pasteboard refuses it; `encode_png`'s failures reach the
// caller before the pasteboard is touched.
bool copy_mac_steps(MacPasteboard& pasteboard, const std::function<std::string()>& encode_png);

// _paste_mac: `encode_png` opens and encodes the photo (its failures reach the caller before
// the pasteboard is touched); an osascript that can't be started is tool_missing, one still
// running at `limit` tool_failed.
PasteResult paste_mac_steps(MacPasteboard& pasteboard, ProcessRunner& runner,
                            const std::function<std::string()>& encode_png,
                            std::chrono::milliseconds limit);

}  // namespace zantrel
