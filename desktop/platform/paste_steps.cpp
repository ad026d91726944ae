/*
 * Carries out a Windows or macOS paste as a fixed sequence of calls on interfaces the caller
 * passes in, so no system function is called directly here. Both sequences put the photo on the
 * clipboard first and send the paste keystroke only once that has succeeded. Refusals come back as
 * false or a PasteResult, while exceptions from decoding or encoding pass through to the caller.
 * On Windows, two guards tie the memory block and the opened clipboard to scope, so early returns
 * and exceptions release them.
 */
#include "desktop/platform/paste_steps.hpp"

#include <cstring>

#include "base/failures.hpp"

namespace zantrel {

// The window checks come before `copy`, so a paste refused by them leaves the clipboard's contents
// as they were. An exception from `copy` leaves before any key is pressed.
PasteResult paste_windows_steps(Win32Clipboard& system, const std::function<bool()>& copy) {
    const std::uintptr_t window = system.foreground_window();
    const std::uint32_t owner_process = system.window_process_id(window);
    if (window == 0) return PasteResult::because(PasteReason::tool_failed, WIN32_KEYBOARD_TOOL);
    if (owner_process == system.current_process_id())
        return PasteResult::because(PasteReason::own_window);
    if (!copy()) return PasteResult::because(PasteReason::tool_failed, WIN32_CLIPBOARD_TOOL);
    // Control goes down first and up last, so V is both pressed and released while it is held;
    // without the closing key-up events the keys would stay down for the user.
    system.key_event(VK_CONTROL_KEY, 0, 0, 0);
    system.key_event(VK_V_KEY, 0, 0, 0);
    system.key_event(VK_V_KEY, 0, KEY_UP_FLAG, 0);
    system.key_event(VK_CONTROL_KEY, 0, KEY_UP_FLAG, 0);
    return PasteResult::ok();
}

namespace {

// Owns the memory block until the clipboard takes it.
class BlockGuard {
public:
    BlockGuard(Win32Clipboard& system, void* block) : system_(system), block_(block) {}
    BlockGuard(const BlockGuard&) = delete;
    BlockGuard& operator=(const BlockGuard&) = delete;
    ~BlockGuard() {
        if (block_) system_.global_free(block_);
    }
    void* get() const { return block_; }
    // The clipboard took the block: it belongs to the system now.
    void release() { block_ = nullptr; }
    // Clearing the pointer keeps the destructor from freeing the block a second time.
    void free_now() {
        system_.global_free(block_);
        block_ = nullptr;
    }

private:
    Win32Clipboard& system_;
    void* block_;
};

// Closes the opened clipboard exactly once, also when a step throws.
class ClipboardGuard {
public:
    explicit ClipboardGuard(Win32Clipboard& system) : system_(system) {}
    ClipboardGuard(const ClipboardGuard&) = delete;
    ClipboardGuard& operator=(const ClipboardGuard&) = delete;
    ~ClipboardGuard() { system_.close_clipboard(); }

private:
    Win32Clipboard& system_;
};

}  // namespace

bool copy_dib_steps(Win32Clipboard& system, std::string_view dib, std::uintptr_t owner) {
    return copy_dib_steps(
        system, dib.size(), [&](std::uint8_t* out) { std::memcpy(out, dib.data(), dib.size()); },
        owner);
}

bool copy_dib_steps(Win32Clipboard& system, std::size_t size,
                    const std::function<void(std::uint8_t*)>& fill, std::uintptr_t owner) {
    // SetClipboardData needs a movable block, which has no fixed address until it is locked.
    BlockGuard block(system, system.global_alloc(GMEM_MOVEABLE_FLAG, size));
    if (!block.get()) return false;
    void* address = system.global_lock(block.get());
    if (!address) return false;
    {
        // Unlocked also when filling throws; the guard then frees the block.
        struct Unlock {
            Win32Clipboard& system;
            void* block;
            ~Unlock() { system.global_unlock(block); }
        } unlock{system, block.get()};
        // Filling finishes before the clipboard is opened, so a slow or throwing `fill` neither
        // blocks other programs nor loses what they copied.
        fill(static_cast<std::uint8_t*>(address));
    }

    bool opened = false;
    // Another program may hold the clipboard for a moment. If it stays busy, 10 attempts with 50
    // ms after each add up to 500 ms of waiting before the answer is false.
    for (int attempt = 0; attempt < CLIPBOARD_OPEN_ATTEMPTS && !opened; ++attempt) {
        opened = system.open_clipboard(owner);
        if (!opened) system.sleep(CLIPBOARD_RETRY_PAUSE);
    }
    if (!opened) return false;

    // Constructed only after a successful open, since its destructor closes unconditionally.
    ClipboardGuard clipboard(system);
    // SetClipboardData is not tried on a clipboard that could not be emptied.
    if (!system.empty_clipboard() || !system.set_clipboard_data(CF_DIB_FORMAT, block.get())) {
        block.free_now();
        return false;
    }
    block.release();
    return true;
}

ProcessRequest mac_keystroke_request(std::chrono::milliseconds limit) {
    ProcessRequest request;
    request.program = "osascript";
    request.args = {"-e",
                    "tell application \"System Events\" to keystroke \"v\" using command down"};
    request.limit = limit;
    return request;
}

bool copy_mac_steps(MacPasteboard& pasteboard, const std::function<std::string()>& encode_png) {
    if (!pasteboard.available()) return false;
    // Encoding precedes clearing, so a photo that fails to encode leaves the old pasteboard
    // contents in place.
    std::string png = encode_png();
    pasteboard.clear_contents();
    return pasteboard.write_png_image(std::move(png));
}

PasteResult paste_mac_steps(MacPasteboard& pasteboard, ProcessRunner& runner,
                            const std::function<std::string()>& encode_png,
                            std::chrono::milliseconds limit) {
    if (!copy_mac_steps(pasteboard, encode_png))
        return PasteResult::because(PasteReason::tool_failed, MAC_PASTEBOARD_TOOL);
    const ProcessRequest keystroke = mac_keystroke_request(limit);
    try {
        // Whether System Events accepted the keystroke can't be told from here.
        runner.run(keystroke);
    } catch (const OsError&) {
        return PasteResult::because(PasteReason::tool_missing, keystroke.program);
    } catch (const ChildProcessError&) {
        return PasteResult::because(PasteReason::tool_failed, keystroke.program);
    }
    return PasteResult::ok();
}

}  // namespace zantrel
