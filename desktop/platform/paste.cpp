#include "desktop/platform/paste.hpp"

#include <cstdlib>

#include <QString>

#include "desktop/platform/clipboard_image.hpp"
#include "desktop/platform/paste_steps.hpp"
#include "desktop/platform/process.hpp"

namespace zantrel {

LinuxPasteTools linux_paste_tools(const std::string& session_type) {
    if (QString::fromStdString(session_type).toLower() == QLatin1String("wayland"))
        return {{"wl-copy", "--type", "image/png"},
                {"ydotool", "key", "29:1", "47:1", "29:0", "47:0"}};
    return {{"xclip", "-selection", "clipboard", "-t", "image/png"}, {"xdotool", "key", "ctrl+v"}};
}

#if !defined(_WIN32)
namespace {

ProcessRequest tool_request(const std::vector<std::string>& words, std::string input,
                            std::chrono::milliseconds limit) {
    ProcessRequest request;
    request.program = words.front();
    request.args.assign(words.begin() + 1, words.end());
    request.input = std::move(input);
    request.limit = limit;
    return request;
}

// Runs one tool to its end; true when it ended in time with status 0.
bool run_tool(const ProcessRequest& request) {
    try {
        return run_process(request).exit_status == 0;
    } catch (const std::exception&) {
        return false;
    }
}

LinuxPasteTools session_paste_tools() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return linux_paste_tools(session ? session : "");
}

}  // namespace
#endif

bool _copy_linux([[maybe_unused]] const std::filesystem::path& path,
                 [[maybe_unused]] std::chrono::milliseconds limit) {
#if defined(_WIN32)
    return false;
#else
    StoredPhoto photo;
    try {
        photo = read_stored_photo(path);
    } catch (const std::exception&) {
        return false;
    }
    // The PNG goes to the clipboard tool band by band as it is made: the whole of it never
    // sits in this process, only the decoded photo and the bands being compressed.
    ProcessRequest clipboard = tool_request(session_paste_tools().clipboard, {}, limit);
    clipboard.feed = [&](const std::function<void(std::string_view)>& write) {
        write_clipboard_png(photo, write);
    };
    return run_tool(clipboard);
#endif
}

bool _paste_linux([[maybe_unused]] const std::filesystem::path& path,
                  [[maybe_unused]] std::chrono::milliseconds limit) {
#if defined(_WIN32)
    return false;
#else
    // The decoded photo is gone once the copy returns, before the keystroke is sent.
    if (!_copy_linux(path, limit)) return false;
    return run_tool(tool_request(session_paste_tools().keystroke, {}, limit));
#endif
}

bool _paste_mac([[maybe_unused]] const std::filesystem::path& path,
                [[maybe_unused]] std::chrono::milliseconds limit) {
#if defined(__APPLE__)
    return paste_mac_steps(
        system_mac_pasteboard(), system_process_runner(), [&] { return clipboard_png_file(path); },
        limit);
#else
    return false;
#endif
}

bool copy_image_to_clipboard([[maybe_unused]] const std::filesystem::path& path,
                             [[maybe_unused]] std::uintptr_t owner_hwnd) {
#if defined(_WIN32)
    // The photo is read before any memory or the clipboard is touched, so its failures
    // reach the caller with nothing to undo. The bitmap is then written, turned upright,
    // straight into the clipboard's memory block: no turned copy, no second bitmap.
    const StoredPhoto photo = read_stored_photo(path);
    return copy_dib_steps(
        system_win32_clipboard(), dib_size(photo),
        [&](std::uint8_t* block) { write_dib(photo, block); }, owner_hwnd);
#else
    return false;
#endif
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
#if defined(_WIN32)
    return copy_image_to_clipboard(path, owner_hwnd);
#elif defined(__APPLE__)
    (void)owner_hwnd;
    return copy_mac_steps(system_mac_pasteboard(), [&] { return clipboard_png_file(path); });
#else
    (void)owner_hwnd;
    return _copy_linux(path);
#endif
}

bool paste_image(const std::filesystem::path& path, std::uintptr_t owner_hwnd) {
#if defined(_WIN32)
    return paste_windows_steps(system_win32_clipboard(),
                               [&] { return copy_image_to_clipboard(path, owner_hwnd); });
#elif defined(__APPLE__)
    (void)owner_hwnd;
    return _paste_mac(path);
#else
    (void)owner_hwnd;
    return _paste_linux(path);
#endif
}

}  // namespace zantrel
