// Paste on the Linux desktops: the session's clipboard and keystroke programs.
#include <unistd.h>

#include <QString>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/failures.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "desktop/platform/paste_linux.hpp"
#include "desktop/platform/process.hpp"
#include "desktop/platform/wayland_keys.hpp"

namespace zantrel {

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

// Runs one tool to its end: pasted when it ended in time with status 0. A program that
// can't be started is taken as not installed, which is what the user can mend.
PasteResult run_tool(const ProcessRequest& request) {
    const std::string package = linux_tool_package(request.program);
    try {
        if (run_process(request).exit_status == 0) return PasteResult::ok();
    } catch (const OsError&) {
        return PasteResult::because(PasteReason::tool_missing, request.program, package);
    } catch (const std::exception&) {
        // Still running at its limit, or no thread to feed it: it failed.
    }
    return PasteResult::because(PasteReason::tool_failed, request.program, package);
}

LinuxPasteTools session_paste_tools() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return linux_paste_tools(session ? session : "");
}

bool wayland_session() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return linux_paste_tools(session ? session : "").keystroke.front() == "ydotool";
}

// How long a question to the X server through xdotool may take.
inline constexpr std::chrono::milliseconds WINDOW_QUERY_LIMIT{5000};

// The first line that xdotool prints for `words`, as a number; nothing when it fails.
std::optional<unsigned long long> xdotool_number(const std::vector<std::string>& words) {
    ProcessRequest request;
    request.program = "xdotool";
    request.args = words;
    request.capture = true;
    request.limit = WINDOW_QUERY_LIMIT;
    try {
        const ProcessResult result = run_process(request);
        if (result.exit_status != 0) return std::nullopt;
        return std::stoull(result.output, nullptr, 10);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::atomic<bool> own_window_active{false};

// How much of the helper's PNG is passed on to the clipboard tool at a time.
constexpr std::size_t PIECE_BYTES = std::size_t{1} << 16;

}  // namespace

LinuxPasteTools linux_paste_tools(const std::string& session_type) {
    if (QString::fromStdString(session_type).toLower() == QLatin1String("wayland"))
        return {{"wl-copy", "--type", "image/png"},
                {"ydotool", "key", "29:1", "47:1", "29:0", "47:0"}};
    return {{"xclip", "-selection", "clipboard", "-t", "image/png"}, {"xdotool", "key", "ctrl+v"}};
}

std::string linux_tool_package(const std::string& program) {
    if (program == "wl-copy" || program == "wl-paste") return "wl-clipboard";
    return program;
}

bool own_window_in_front(std::uintptr_t owner_window) {
    if (wayland_session()) return own_window_active.load();
    // The window manager's active window; without a window manager, the window that has
    // the keyboard focus.
    auto active = xdotool_number({"getactivewindow"});
    if (!active) active = xdotool_number({"getwindowfocus"});
    // A display that can't be asked leaves the application's own focus to decide.
    if (!active || *active == 0) return own_window_active.load();
    if (owner_window != 0 && *active == owner_window) return true;
    const auto pid = xdotool_number({"getwindowpid", std::to_string(*active)});
    return pid && *pid == static_cast<unsigned long long>(getpid());
}

void note_own_window_active(bool active) {
    own_window_active = active;
}

PasteResult _copy_linux(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    // The photo is decoded and made into the PNG by the decode helper; its output is passed
    // on to the clipboard tool piece by piece, so neither the photo nor the PNG ever sits in
    // this process. A helper that fails before its first byte leaves the clipboard alone; one
    // that fails later ends the tool before it has read to the end, so the clipboard never
    // takes a cut-off PNG. Either way it is the photo that failed, not the tool.
    std::vector<char> piece(PIECE_BYTES);
    std::optional<DecodeHelper> helper;
    std::size_t first = 0;
    try {
        helper.emplace(DecodeRequest::of(path, DecodeOutput::clipboard_png));
        first = helper->read_some(piece.data(), piece.size());
        if (first == 0) helper->finish();
    } catch (const std::exception&) {
        return PasteResult::because(PasteReason::photo_unreadable);
    }
    if (first == 0) return PasteResult::because(PasteReason::photo_unreadable);
    bool helper_failed = false;
    ProcessRequest clipboard = tool_request(session_paste_tools().clipboard, {}, limit);
    clipboard.feed = [&](const std::function<void(std::string_view)>& write) {
        try {
            for (std::size_t got = first; got > 0;
                 got = helper->read_some(piece.data(), piece.size()))
                write({piece.data(), got});
            helper->finish();
        } catch (const DecodeFailed&) {
            helper_failed = true;
            throw;
        }
    };
    const PasteResult copied = run_tool(clipboard);
    if (helper_failed) return PasteResult::because(PasteReason::photo_unreadable);
    return copied;
}

PasteResult _paste_linux(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    // The decoded photo is gone once the copy returns, before the keystroke is sent.
    if (PasteResult copied = _copy_linux(path, limit); !copied.pasted()) return copied;
    if (wayland_session()) return press_wayland_paste_keys(limit);
    return run_tool(tool_request(session_paste_tools().keystroke, {}, limit));
}

PasteResult paste_image(const std::filesystem::path& path, std::uintptr_t owner_window) {
    // The keystroke would go into the application itself, while the phone is told "pasted".
    if (own_window_in_front(owner_window)) return PasteResult::because(PasteReason::own_window);
    return _paste_linux(path);
}

bool copy_image(const std::filesystem::path& path, std::uintptr_t) {
    return _copy_linux(path).pasted();
}

}  // namespace zantrel
