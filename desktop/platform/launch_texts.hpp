#pragma once

// The texts that start the application from outside: quoted commands, the launch agent
// property list, desktop entries, the macOS .command script and the PowerShell script that
// makes a Windows shell link. Plain C++ on every system; every text is UTF-8 unless noted.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zantrel {

// One word quoted by the Microsoft C runtime's rules for command-line arguments.
std::string quote_windows_word(std::string_view word);
// One word quoted for a POSIX shell.
std::string quote_posix_word(std::string_view word);
// The quoted words joined by single spaces.
std::string join_windows_command(const std::vector<std::string>& words);
std::string join_posix_command(const std::vector<std::string>& words);

// XML character data: &, < and > as entity references, nothing else changed.
std::string xml_escape(std::string_view text);

// The launch agent property list (18 lines for a one-word command).
std::string launch_agent_plist(std::string_view label, const std::vector<std::string>& words,
                               std::string_view working_dir);

// The XDG autostart entry and the desktop launcher: 7 lines each, the same but the last.
std::string autostart_desktop_entry(std::string_view name, std::string_view command,
                                    std::string_view working_dir);
std::string shortcut_desktop_entry(std::string_view name, std::string_view command,
                                   std::string_view working_dir, std::string_view icon_png);

// The macOS desktop script: "#!/bin/sh" and "exec " with the quoted command.
std::string mac_command_script(std::string_view command);

// A PowerShell single-quoted literal: quotes around the text, every ' inside doubled.
std::string powershell_literal(std::string_view value);

struct ShellLinkFields {
    std::string stage_path;  // where the script saves the link
    std::string target;
    std::string arguments;
    std::string working_dir;
    std::string icon_file;  // ",0" is appended
    std::string description;
};

// The words after "powershell" that run the shortcut script. A stock Windows client refuses
// every script file under its default execution policy (Restricted); Bypass lifts that for
// this one process only and leaves the user's policy as it is.
std::vector<std::string> shortcut_script_arguments(std::string_view script_path);

// The 8-line script that saves a shell link through WScript.Shell, lines joined by CR LF,
// no line break after the last.
std::string shell_link_script(const ShellLinkFields& link);

// UTF-8 to UTF-16 little endian bytes, preceded by the byte-order mark.
std::string utf16le_with_bom(std::string_view utf8);
// UTF-8 to UTF-16 code units and back (for the wide system calls).
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

}  // namespace zantrel
