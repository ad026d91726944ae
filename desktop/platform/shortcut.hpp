#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "desktop/platform/process.hpp"

namespace zantrel {

// The name under which PowerShell first saves the Windows link.
inline constexpr const char* STAGE_LINK_NAME = "Zantrel-stage.lnk";

// How long PowerShell may take to make the Windows link.
inline constexpr std::chrono::milliseconds SHORTCUT_SCRIPT_LIMIT{30000};

// The shortcut `name` on the desktop; empty: the platform's default name (Zantrel.lnk,
// Zantrel.command, Zantrel.desktop).
std::filesystem::path shortcut_path(const std::string& name = {});

// Makes the shortcut and returns its path. Throws OsError or ChildProcessError (PowerShell
// ended with a non-zero status, with its error output, or ran past its limit).
std::filesystem::path create_desktop_shortcut(const std::string& name = {});

// Whether something is at the shortcut's path, a link to a removed file included; a folder
// that can't be looked into counts as no shortcut.
bool has_desktop_shortcut(const std::string& name = {});

// Deletes the shortcut; a missing file is no failure. Throws OsError.
void remove_desktop_shortcut(const std::string& name = {});

// The text an error box shows for a failed create or remove: for a PowerShell that ended
// with a non-zero status its error output, else (and for every other failure) the failure's
// own message; surrounding white space trimmed in the PowerShell case.
std::string shortcut_failure_text(const std::exception& failure);

// What making a Windows link needs; separate so the steps run here with a stand-in runner.
struct WindowsLinkJob {
    std::filesystem::path link;
    std::filesystem::path stage;
    std::filesystem::path script;
    std::string script_text;  // UTF-8; written as UTF-16 LE with a byte-order mark
    // PowerShell by its full path (powershell_program()): a bare name would first find a
    // powershell.exe in the program's own folder or the working folder.
    std::filesystem::path powershell;
    std::chrono::milliseconds limit = SHORTCUT_SCRIPT_LIMIT;
};

// Writes the script, runs PowerShell on it, moves the stage link onto the link. The script
// and the stage link are removed on every path.
std::filesystem::path make_windows_link(const WindowsLinkJob& job, ProcessRunner& runner);

// PowerShell's captured output as UTF-8 (it writes in the console's code page on Windows;
// elsewhere the bytes are taken as they are).
std::string console_output_text(const std::string& raw);

}  // namespace zantrel
