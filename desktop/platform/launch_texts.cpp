/*
 * Builds the texts that start the program or describe its shortcuts on Windows, macOS and Linux
 * desktops. The functions only turn strings into strings; nothing here writes a file or runs a
 * command. Quoting comes in layers: words are first quoted and joined into one command line, and
 * the text that embeds the line then adds the escapes of its own format. The property list is the
 * exception, as it takes the words unjoined.
 */
#include "desktop/platform/launch_texts.hpp"

#include <array>

#include <QString>

namespace zantrel {

namespace {

// The ranges are plain ASCII, so each byte of a non-ASCII UTF-8 character counts as unsafe and
// gets its word quoted.
bool posix_safe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    static constexpr std::string_view SAFE = "_@%+=:,./-";
    return SAFE.find(c) != std::string_view::npos;
}

// A desktop entry value: the key file's own escapes, so a backslash or a line break in a path
// stays part of the value instead of ending it or starting another key.
std::string desktop_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The Exec value: a literal percent sign is "%%", so no part of a path reads as a field code.
std::string desktop_exec(std::string_view command) {
    std::string out;
    for (char c : command) {
        if (c == '%') out += '%';
        out += c;
    }
    // The two escapes stack: 5%\x first becomes 5%%\x and then 5%%\\x.
    return desktop_value(out);
}

// last_line goes in as it stands, so a caller that puts a variable value there must escape it
// first, as shortcut_desktop_entry does with the icon path.
std::string desktop_entry(std::string_view name, std::string_view command,
                          std::string_view working_dir, std::string_view last_line) {
    std::string out = "[Desktop Entry]\nType=Application\nName=";
    out += desktop_value(name);
    out += "\nExec=";
    out += desktop_exec(command);
    out += "\nTerminal=false\nPath=";
    out += desktop_value(working_dir);
    out += '\n';
    out += last_line;
    out += '\n';
    return out;
}

}  // namespace

std::string quote_windows_word(std::string_view word) {
    const bool enclose = word.empty() || word.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    if (enclose) out += '"';
    // Backslashes are held back until the next character is known, because Windows argument
    // parsing takes them literally unless a double quote follows the run.
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Doubles the run and adds one backslash for the quote itself: a\"b has a run of one,
            // so three backslashes are written before the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // A run at the end is doubled only when a closing quote follows. "C:\my dir\" would otherwise
    // have its last quote read as a literal character; it comes out as "C:\my dir\\".
    out.append(enclose ? backslashes * 2 : backslashes, '\\');
    if (enclose) out += '"';
    return out;
}

std::string quote_posix_word(std::string_view word) {
    // Without the quotes an empty word would vanish from the command line and shift the arguments
    // after it.
    if (word.empty()) return "''";
    bool safe = true;
    for (char c : word) safe = safe && posix_safe(c);
    if (safe) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the string is closed, the apostrophe is
        // added in double quotes and the string is opened again: it's becomes 'it'"'"'s'.
        if (c == '\'')
            out += "'\"'\"'";
        else
            out += c;
    }
    out += '\'';
    return out;
}

namespace {
template <typename Quote>
std::string join_words(const std::vector<std::string>& words, Quote quote) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += quote(words[i]);
    }
    return out;
}
}  // namespace

std::string join_windows_command(const std::vector<std::string>& words) {
    return join_words(words, quote_windows_word);
}

std::string join_posix_command(const std::vector<std::string>& words) {
    return join_words(words, quote_posix_word);
}

// Escapes what element text needs. Quotation marks stay as they are, so the result belongs between
// tags and not in an attribute value.
std::string xml_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string launch_agent_plist(std::string_view label, const std::vector<std::string>& words,
                               std::string_view working_dir) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "    <key>Label</key>\n"
        "    <string>";
    out += xml_escape(label);
    out += "</string>\n    <key>ProgramArguments</key>\n    <array>\n";
    // Each word gets a string element of its own, so spaces and quotes in it need no shell
    // quoting. Words must arrive unquoted, or the quotes would become part of the argument.
    for (const auto& word : words) {
        out += "        <string>";
        out += xml_escape(word);
        out += "</string>\n";
    }
    out +=
        "    </array>\n"
        "    <key>RunAtLoad</key>\n"
        "    <true/>\n"
        "    <key>WorkingDirectory</key>\n"
        "    <string>";
    out += xml_escape(working_dir);
    out +=
        "</string>\n"
        "    <key>LimitLoadToSessionType</key>\n"
        "    <string>Aqua</string>\n"
        "</dict>\n"
        "</plist>\n";
    return out;
}

std::string autostart_desktop_entry(std::string_view name, std::string_view command,
                                    std::string_view working_dir) {
    return desktop_entry(name, command, working_dir, "X-GNOME-Autostart-enabled=true");
}

std::string shortcut_desktop_entry(std::string_view name, std::string_view command,
                                   std::string_view working_dir, std::string_view icon_png) {
    return desktop_entry(name, command, working_dir, "Icon=" + desktop_value(icon_png));
}

// The command is inserted unchanged and read by the shell, so it must already be quoted, as
// join_posix_command does. With exec the program replaces the shell instead of running as its
// child.
std::string mac_command_script(std::string_view command) {
    std::string out = "#!/bin/sh\nexec ";
    out += command;
    out += '\n';
    return out;
}

std::string powershell_literal(std::string_view value) {
    // PowerShell also ends a single-quoted string at the typographic single quotes
    // (U+2018 to U+201B), so each of them is doubled like the ASCII one.
    static constexpr std::array<std::string_view, 4> TYPOGRAPHIC{"\u2018", "\u2019", "\u201A",
                                                                 "\u201B"};
    std::string out = "'";
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '\'') {
            out += "''";
            ++i;
            continue;
        }
        bool doubled = false;
        for (auto quote : TYPOGRAPHIC) {
            // Compares the whole byte sequence of the quote. Near the end substr returns a shorter
            // piece, which can't match, so a cut-off sequence is copied byte by byte.
            if (value.substr(i, quote.size()) == quote) {
                out += quote;
                out += quote;
                i += quote.size();
                doubled = true;
                break;
            }
        }
        if (!doubled) out += value[i++];
    }
    out += '\'';
    return out;
}

// The path comes last because PowerShell passes whatever follows it to the script as the script's
// own arguments.
std::vector<std::string> shortcut_script_arguments(std::string_view script_path) {
    return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
            "Bypass",     "-File",           std::string(script_path)};
}

std::string shell_link_script(const ShellLinkFields& link) {
    // With Stop, an error ends the script instead of letting it run on to Save, the step that
    // writes the shortcut.
    std::string out = "$ErrorActionPreference = 'Stop'\r\n";
    out += "$s = (New-Object -ComObject WScript.Shell).CreateShortcut(" +
           powershell_literal(link.stage_path) + ")\r\n";
    out += "$s.TargetPath = " + powershell_literal(link.target) + "\r\n";
    out += "$s.Arguments = " + powershell_literal(link.arguments) + "\r\n";
    out += "$s.WorkingDirectory = " + powershell_literal(link.working_dir) + "\r\n";
    // The icon index is appended before quoting so that it lands inside the literal; 0 selects the
    // file's first icon.
    out += "$s.IconLocation = " + powershell_literal(link.icon_file + ",0") + "\r\n";
    out += "$s.Description = " + powershell_literal(link.description) + "\r\n";
    out += "$s.Save()";
    return out;
}

// Malformed UTF-8 doesn't fail here: QString puts replacement characters in its place.
std::u16string utf8_to_utf16(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    return QString::fromStdU16String(std::u16string(utf16)).toStdString();
}

std::string utf16le_with_bom(std::string_view utf8) {
    std::string out = "\xFF\xFE";
    for (char16_t unit : utf8_to_utf16(utf8)) {
        // The low byte goes first, to match the mark FF FE: U+2019 is written as 19 20. A
        // character beyond U+FFFF arrives as two surrogate units, each written this way.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

}  // namespace zantrel
