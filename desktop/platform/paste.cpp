/*
 * Picks a session's clipboard and keystroke commands: "Wayland" in any letter case gives wl-copy
 * with ydotool, anything else, even an empty string, xclip with xdotool.
 */
#include "desktop/platform/paste.hpp"

#include <QString>

namespace zantrel {

LinuxPasteTools linux_paste_tools(const std::string& session_type) {
    if (QString::fromStdString(session_type).toLower() == QLatin1String("wayland"))
        return {{"wl-copy", "--type", "image/png"},
                {"ydotool", "key", "29:1", "47:1", "29:0", "47:0"}};
    return {{"xclip", "-selection", "clipboard", "-t", "image/png"}, {"xdotool", "key", "ctrl+v"}};
}

}  // namespace zantrel
