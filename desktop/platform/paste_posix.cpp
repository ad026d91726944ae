// The clipboard and keystroke programs of the Linux desktops, which any POSIX system can run.
#include <cstdlib>
#include <functional>
#include <string_view>

#include "desktop/platform/clipboard_image.hpp"
#include "desktop/platform/paste.hpp"
#include "desktop/platform/process.hpp"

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

bool _copy_linux(const std::filesystem::path& path, std::chrono::milliseconds limit) {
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
}

bool _paste_linux(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    // The decoded photo is gone once the copy returns, before the keystroke is sent.
    if (!_copy_linux(path, limit)) return false;
    return run_tool(tool_request(session_paste_tools().keystroke, {}, limit));
}

}  // namespace zantrel
