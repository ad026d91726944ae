// The Win32 clipboard and keyboard calls behind the Windows paste steps.
#include <windows.h>

#include "desktop/platform/paste_windows.hpp"

namespace zantrel {

namespace {

// Forwards each method to one Win32 function and holds no state of its own. Window handles cross
// the interface as integers and are cast back to HWND here.
class SystemClipboard final : public Win32Clipboard {
public:
    std::uintptr_t foreground_window() override {
        return reinterpret_cast<std::uintptr_t>(GetForegroundWindow());
    }
    std::uint32_t window_process_id(std::uintptr_t window) override {
        // Starts at 0 because the call's own result isn't checked; a handle it can't resolve must
        // not yield an uninitialised number.
        DWORD process = 0;
        GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &process);
        return process;
    }
    std::uint32_t current_process_id() override { return GetCurrentProcessId(); }
    void key_event(std::uint8_t virtual_key, std::uint8_t scan_code, std::uint32_t flags,
                   std::uintptr_t extra_info) override {
        keybd_event(virtual_key, scan_code, flags, static_cast<ULONG_PTR>(extra_info));
    }
    void* global_alloc(unsigned flags, std::size_t size) override {
        return GlobalAlloc(flags, size);
    }
    void* global_lock(void* block) override { return GlobalLock(block); }
    void global_unlock(void* block) override { GlobalUnlock(block); }
    void global_free(void* block) override { GlobalFree(block); }
    bool open_clipboard(std::uintptr_t owner) override {
        return OpenClipboard(reinterpret_cast<HWND>(owner)) != 0;
    }
    bool empty_clipboard() override { return EmptyClipboard() != 0; }
    // Once this succeeds the system owns the block and the caller must not free it. On null the
    // block is still the caller's to release with global_free.
    void* set_clipboard_data(unsigned format, void* block) override {
        return SetClipboardData(format, block);
    }
    void close_clipboard() override { CloseClipboard(); }
    void sleep(std::chrono::milliseconds duration) override {
        Sleep(static_cast<DWORD>(duration.count()));
    }
};

}  // namespace

Win32Clipboard& system_win32_clipboard() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // usable.
    static SystemClipboard clipboard;
    return clipboard;
}

}  // namespace zantrel
