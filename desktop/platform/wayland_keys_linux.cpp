// The three ways of pressing Ctrl+V on Wayland, in the order they are tried.
#include <QStandardPaths>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>

#include "desktop/platform/locations.hpp"
#include "desktop/platform/paste_keys.hpp"
#include "desktop/platform/paste_linux.hpp"
#include "desktop/platform/portal_keyboard_linux.hpp"
#include "desktop/platform/process.hpp"
#include "desktop/platform/wayland_keys.hpp"

namespace zantrel {

namespace {

// KDE's pause between Control and V (see PortalTimings::control_pause).
constexpr std::chrono::milliseconds KDE_CONTROL_PAUSE{50};
// GNOME has no clipboard protocol for programs without a window, so wl-copy shows a tiny
// surface that takes the keyboard focus while it sets the clipboard (16-44 ms measured).
// mutter gives the focus back to the window the photo is meant for a moment after wl-copy
// has ended; keys sent before that reach no window.
constexpr std::chrono::milliseconds GNOME_FOCUS_RETURN{150};

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool wayland_session() {
    return QString::fromStdString(env_text("XDG_SESSION_TYPE")).toLower() ==
           QLatin1String("wayland");
}

class PortalRoute : public KeystrokeRoute {
public:
    explicit PortalRoute(std::shared_ptr<PortalKeyboard> keyboard)
        : keyboard_(std::move(keyboard)) {}
    PasteResult press(std::chrono::milliseconds limit) override { return keyboard_->press(limit); }

private:
    std::shared_ptr<PortalKeyboard> keyboard_;
};

// A program that presses the keys; `ready` says whether what it needs besides itself is there.
class ProgramRoute : public KeystrokeRoute {
public:
    ProgramRoute(std::vector<std::string> words, std::string package, std::function<bool()> ready)
        : words_(std::move(words)), package_(std::move(package)), ready_(std::move(ready)) {}

    PasteResult press(std::chrono::milliseconds limit) override {
        const std::string& tool = words_.front();
        if (QStandardPaths::findExecutable(QString::fromStdString(tool)).isEmpty())
            return PasteResult::because(PasteReason::tool_missing, tool, package_);
        if (!ready_()) return PasteResult::because(PasteReason::tool_failed, tool, package_);
        ProcessRequest request;
        request.program = tool;
        request.args.assign(words_.begin() + 1, words_.end());
        // Its complaints ("the compositor does not support the virtual keyboard protocol")
        // are the expected answer on most desktops, not something for the terminal.
        request.capture = true;
        request.limit = limit;
        try {
            if (run_process(request).exit_status == 0) return PasteResult::ok();
        } catch (const std::exception&) {
        }
        return PasteResult::because(PasteReason::tool_failed, tool, package_);
    }

private:
    std::vector<std::string> words_;
    std::string package_;
    std::function<bool()> ready_;
};

// ydotool 1.0 and later talk to their service through a socket; without it (or with the
// 0.1 versions, which have none and don't understand the key words) nothing is pressed.
bool ydotool_service_running() {
    std::vector<std::filesystem::path> sockets;
    if (const std::string given = env_text("YDOTOOL_SOCKET"); !given.empty())
        sockets.emplace_back(given);
    if (const std::string runtime = env_text("XDG_RUNTIME_DIR"); !runtime.empty())
        sockets.push_back(std::filesystem::path(runtime) / ".ydotool_socket");
    sockets.emplace_back("/tmp/.ydotool_socket");
    for (const auto& socket : sockets) {
        std::error_code ignored;
        if (std::filesystem::is_socket(socket, ignored)) return true;
    }
    return false;
}

bool current_desktop_is(const char* name) {
    return QString::fromStdString(env_text("XDG_CURRENT_DESKTOP"))
        .toUpper()
        .contains(QLatin1String(name));
}

PortalTimings session_portal_timings() {
    PortalTimings timings;
    if (current_desktop_is("KDE")) timings.control_pause = KDE_CONTROL_PAUSE;
    return timings;
}

struct WaylandKeys {
    std::shared_ptr<PortalKeyboard> portal;
    KeystrokeChooser chooser;
};

WaylandKeys make_wayland_keys() {
    // Beside the settings file, in a file of its own.
    auto tokens =
        std::make_shared<FilePortalTokenStore>(SETTINGS().parent_path() / "remote-desktop-token");
    auto portal = std::make_shared<PortalKeyboard>(tokens, session_portal_timings());
    std::vector<std::unique_ptr<KeystrokeRoute>> routes;
    routes.push_back(std::make_unique<PortalRoute>(portal));
    routes.push_back(std::make_unique<ProgramRoute>(
        std::vector<std::string>{"wtype", "-M", "ctrl", "v", "-m", "ctrl"}, "wtype",
        [] { return true; }));
    routes.push_back(std::make_unique<ProgramRoute>(linux_paste_tools("wayland").keystroke,
                                                    "ydotool", ydotool_service_running));
    return {std::move(portal), KeystrokeChooser(std::move(routes))};
}

// Made on first use and kept to the end of the process: a photo's paste may still be under way
// on a connection thread. The portal thread is ended by end_paste_keystroke.
std::atomic<WaylandKeys*> made_keys{nullptr};

WaylandKeys& wayland_keys() {
    static WaylandKeys* keys = made_keys = new WaylandKeys(make_wayland_keys());
    return *keys;
}

}  // namespace

PasteResult press_wayland_paste_keys(std::chrono::milliseconds limit) {
    if (current_desktop_is("GNOME")) std::this_thread::sleep_for(GNOME_FOCUS_RETURN);
    return wayland_keys().chooser.press(limit);
}

void end_paste_keystroke() {
    if (WaylandKeys* keys = made_keys.load()) keys->portal->stop();
}

void prepare_paste_keystroke(bool auto_paste_on) {
    if (!wayland_session()) return;
    if (auto_paste_on)
        wayland_keys().portal->open();
    else
        wayland_keys().portal->close();
}

}  // namespace zantrel
