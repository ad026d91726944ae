#pragma once

// The macOS paste: the general pasteboard, then System Events' keystroke (paste_mac.cpp, with
// the AppKit pasteboard in pasteboard_mac.mm).

#include <chrono>
#include <filesystem>

#include "desktop/platform/paste.hpp"
#include "desktop/platform/paste_steps.hpp"

namespace zantrel {

// The macOS path: PNG on the general pasteboard, then Cmd+V typed by System Events.
PasteResult _paste_mac(const std::filesystem::path& path,
                       std::chrono::milliseconds limit = PASTE_TOOL_LIMIT);

// The system's general pasteboard.
MacPasteboard& system_mac_pasteboard();

}  // namespace zantrel
