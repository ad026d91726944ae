/*
 * Compares the texts used to start the program at login or from a shortcut with exact expected
 * strings, for Linux, macOS and Windows. The quoting helpers are tested first because the later
 * texts build on them: a command is joined and quoted for its shell, then the entry or script that
 * carries it applies its own escaping on top. The paths mix spaces, quotes, ampersands and
 * Vietnamese letters, so a missing or doubled layer of escaping changes the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "desktop/platform/launch_texts.hpp"

namespace zantrel {
namespace {

// One table row: the raw word and the exact text that the quoting function under test must return
// for it.
struct QuoteCase {
    std::string word;
    std::string quoted;
};

// Backslashes are literal unless they run up to a double quote, where they are doubled. In a\\"b
// the two become four and a fifth escapes the quote. The same applies before the closing quote
// that a word with a space gets, so a path ending in two backslashes ends in four, while a path
// without spaces keeps its single one.
TEST(LaunchTexts, WindowsQuotingFollowsTheCRuntimeRules) {
    const std::vector<QuoteCase> cases = {
        {R"(C:\Apps\zantrel.exe)", R"(C:\Apps\zantrel.exe)"},
        {R"(C:\Program Files\Zantrel\zantrel.exe)", R"("C:\Program Files\Zantrel\zantrel.exe")"},
        {"", R"("")"},
        {"a\tb", "\"a\tb\""},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\\"b)", R"(a\\\\\"b)"},
        {R"(C:\no\space\)", R"(C:\no\space\)"},
        {R"(C:\with space\\)", R"("C:\with space\\\\")"},
        {R"(say "hi" now)", R"("say \"hi\" now")"},
        {"it's", "it's"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_word(c.word), c.quoted) << c.word;
    // The empty word must come out as a pair of quotes, or the program would receive one argument
    // fewer.
    EXPECT_EQ(join_windows_command({"C:\\a b\\x.exe", "", "-v"}), R"("C:\a b\x.exe" "" -v)");
}

// Nothing can be escaped inside POSIX single quotes, so an apostrophe closes the string, stands in
// double quotes of its own and opens a new string. Words with characters outside the plain ASCII
// set, such as Vietnamese letters, are quoted too.
TEST(LaunchTexts, PosixQuotingLeavesOnlySafeWordsBare) {
    const std::vector<QuoteCase> cases = {
        {"/usr/bin/zantrel", "/usr/bin/zantrel"},
        {"user@host:a+b=c%d,e.f-g_h/", "user@host:a+b=c%d,e.f-g_h/"},
        {"", "''"},
        {"/opt/my app/zantrel", "'/opt/my app/zantrel'"},
        {"it's", R"('it'"'"'s')"},
        {"''", R"(''"'"''"'"'')"},
        {R"(a"b)", R"('a"b')"},
        {R"(a\b)", R"('a\b')"},
        {"$HOME;rm", "'$HOME;rm'"},
        {"\u1EE8ng", "'\u1EE8ng'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_posix_word(c.word), c.quoted) << c.word;
    EXPECT_EQ(join_posix_command({"/a b/x", "", "-v"}), "'/a b/x' '' -v");
}

TEST(LaunchTexts, XmlEscapingTouchesOnlyAmpersandAndAngleBrackets) {
    EXPECT_EQ(xml_escape(R"(a&b<c>d"e'f)"), R"(a&amp;b&lt;c&gt;d"e'f)");
    // Text that looks escaped is escaped again, so callers must pass raw text and do so once.
    EXPECT_EQ(xml_escape("&amp;"), "&amp;amp;");
    EXPECT_EQ(xml_escape("\u1EE8ng d\u1EE5ng"), "\u1EE8ng d\u1EE5ng");
}

// Within single quotes PowerShell expands neither $ nor the backtick, so doubling the quotes is
// enough. Two apostrophes become four, plus the enclosing pair, which makes six.
TEST(LaunchTexts, PowerShellLiteralsDoubleEverySingleQuote) {
    const std::vector<QuoteCase> cases = {
        {"", "''"},
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {R"(C:\a b\)", R"('C:\a b\')"},
        {"$env:TEMP `n \"x\"", "'$env:TEMP `n \"x\"'"},
        // PowerShell ends a single-quoted string at typographic quotes too.
        {"Lan\u2019s", "'Lan\u2019\u2019s'"},
        {"\u2018x\u201Ay\u201B", "'\u2018\u2018x\u201A\u201Ay\u201B\u201B'"},
    };
    for (const auto& c : cases) EXPECT_EQ(powershell_literal(c.word), c.quoted) << c.word;
}

// A Linux path with a space, quotes, an ampersand and Vietnamese letters.
const std::string LINUX_DIR = "/home/lan/\u1EE8ng d\u1EE5ng/Tom's & \"Jerry\"";
const std::string LINUX_EXE = LINUX_DIR + "/zantrel";

TEST(LaunchTexts, AutostartEntryIsExact) {
    // The command arrives already quoted for the shell, while the folder is passed raw, so Exec
    // carries quotes and Path does not.
    EXPECT_EQ(autostart_desktop_entry("Zantrel", join_posix_command({LINUX_EXE}), LINUX_DIR),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Zantrel\n"
              "Exec='/home/lan/\u1EE8ng d\u1EE5ng/Tom'\"'\"'s & \"Jerry\"/zantrel'\n"
              "Terminal=false\n"
              "Path=/home/lan/\u1EE8ng d\u1EE5ng/Tom's & \"Jerry\"\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(LaunchTexts, ShortcutEntryDiffersOnlyInItsLastLine) {
    const std::string icon = "/home/lan/.config/Zantrel/app.png";
    const std::string command = join_posix_command({LINUX_EXE});
    std::string expected = autostart_desktop_entry("Zantrel", command, LINUX_DIR);
    // Cuts from the last X-GNOME to the end, so the remaining lines must match the autostart entry
    // byte for byte.
    expected.replace(expected.rfind("X-GNOME"), std::string::npos, "Icon=" + icon + "\n");
    EXPECT_EQ(shortcut_desktop_entry("Zantrel", command, LINUX_DIR, icon), expected);
}

TEST(LaunchTexts, DesktopEntryValuesKeepPathsFromChangingTheEntry) {
    // A percent sign would read as a field code, a line break would start a new key and a
    // backslash would start an escape.
    const std::string entry = autostart_desktop_entry(
        "Zantrel", join_posix_command({"/opt/100%u/a\\b/x\nExec=evil"}), "/opt/a\\b\nHidden=true");
    // The entry keeps its seven lines: each line break from the input is now a backslash and an n,
    // so neither the second Exec nor Hidden starts a line. The percent sign in Exec is doubled.
    EXPECT_EQ(entry,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Zantrel\n"
              "Exec='/opt/100%%u/a\\\\b/x\\nExec=evil'\n"
              "Terminal=false\n"
              "Path=/opt/a\\\\b\\nHidden=true\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(LaunchTexts, LaunchAgentPropertyListIsExact) {
    const std::string dir = "/Applications/\u1EE8ng d\u1EE5ng & <Tom's>/Zantrel.app/Contents/MacOS";
    // The program is passed as a list of raw words, not a joined command. It lands in a string
    // element of its own with XML escaping only, so the apostrophe stays as it is and no shell
    // quotes appear.
    const std::string plist = launch_agent_plist("Zantrel", {dir + "/Zantrel"}, dir);
    EXPECT_EQ(plist,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "    <key>Label</key>\n"
              "    <string>Zantrel</string>\n"
              "    <key>ProgramArguments</key>\n"
              "    <array>\n"
              "        <string>/Applications/\u1EE8ng d\u1EE5ng &amp; &lt;Tom's&gt;/Zantrel.app/"
              "Contents/MacOS/Zantrel</string>\n"
              "    </array>\n"
              "    <key>RunAtLoad</key>\n"
              "    <true/>\n"
              "    <key>WorkingDirectory</key>\n"
              "    <string>/Applications/\u1EE8ng d\u1EE5ng &amp; &lt;Tom's&gt;/Zantrel.app/"
              "Contents/MacOS</string>\n"
              "    <key>LimitLoadToSessionType</key>\n"
              "    <string>Aqua</string>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(LaunchTexts, MacCommandScriptExecsTheQuotedCommand) {
    // With exec the program takes the place of the shell, which doesn't stay behind waiting for
    // it.
    EXPECT_EQ(mac_command_script(join_posix_command({"/Apps/Tom's & co/Zantrel"})),
              "#!/bin/sh\nexec '/Apps/Tom'\"'\"'s & co/Zantrel'\n");
}

TEST(LaunchTexts, ShellLinkScriptIsExact) {
    ShellLinkFields link;
    link.stage_path = "C:\\Users\\Lan O'Neil\\Desktop\\Zantrel-stage.lnk";
    link.target = "C:\\\u1EE8ng d\u1EE5ng\\Tom & Jerry's\\zantrel.exe";
    link.arguments = "";
    link.working_dir = "C:\\\u1EE8ng d\u1EE5ng\\Tom & Jerry's";
    link.icon_file = "C:\\Users\\Lan O'Neil\\AppData\\Roaming\\Zantrel\\app.ico";
    link.description = "Zantrel";
    // Field values become PowerShell literals, so O'Neil turns into O''Neil and empty arguments
    // into ''. The icon index ",0" is added inside the literal, and lines end in CRLF except the
    // last.
    const std::string script = shell_link_script(link);
    EXPECT_EQ(script,
              "$ErrorActionPreference = 'Stop'\r\n"
              "$s = (New-Object -ComObject WScript.Shell).CreateShortcut("
              "'C:\\Users\\Lan O''Neil\\Desktop\\Zantrel-stage.lnk')\r\n"
              "$s.TargetPath = 'C:\\\u1EE8ng d\u1EE5ng\\Tom & Jerry''s\\zantrel.exe'\r\n"
              "$s.Arguments = ''\r\n"
              "$s.WorkingDirectory = 'C:\\\u1EE8ng d\u1EE5ng\\Tom & Jerry''s'\r\n"
              "$s.IconLocation = 'C:\\Users\\Lan O''Neil\\AppData\\Roaming\\Zantrel\\app.ico,0'\r\n"
              "$s.Description = 'Zantrel'\r\n"
              "$s.Save()");

    // On disk: UTF-16 little endian with a byte-order mark.
    const std::string bytes = utf16le_with_bom("$\u1EE8\r\n");
    // The explicit length of 10 is needed because the bytes contain zeros, at which a plain C
    // string would stop. U+1EE8 is stored low byte first, as E8 1E.
    EXPECT_EQ(bytes, std::string("\xFF\xFE$\0\xE8\x1E\r\0\n\0", 10));
}

TEST(LaunchTexts, Utf16RoundTripKeepsLettersBeyondTheBasicPlane) {
    const std::string text = "a\u1EE8\U0001F600";
    // U+1F600 lies above U+FFFF and takes a surrogate pair, D83D DE00, so these three characters
    // become four UTF-16 units.
    EXPECT_EQ(utf8_to_utf16(text), std::u16string(u"a\u1EE8\U0001F600"));
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
    EXPECT_EQ(path_text(text_path(text)), text);
}

}  // namespace
}  // namespace zantrel
