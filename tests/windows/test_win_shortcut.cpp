// The desktop shortcut on Windows, run for real up to PowerShell. A Wine prefix has no real
// PowerShell, so the stage runs these tests three times: with Wine's own powershell.exe,
// which does nothing (ZANTREL_TEST_POWERSHELL unset), with a stand-in that records what it
// was given ("capture"), and with none at all ("missing").
#include <gtest/gtest.h>

#include <string>

#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/icon.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/platform/process.hpp"
#include "desktop/platform/shortcut.hpp"
#include "desktop/platform/shortcut_system.hpp"
#include "desktop/platform/shortcut_windows.hpp"
#include "lang/lang.hpp"
#include "support/temp_dir.hpp"
#include "windows/win_test_support.hpp"

namespace zantrel::testing {
namespace {

using test::TempDir;

// Each test looks at mode first and skips itself when the run has a different PowerShell, so one
// run covers only some of them: two with "capture", two with "missing" and one with the variable
// unset. env is declared last and so destroyed first, while the folders its variables point to
// still exist.
class WindowsShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable and an empty one both give an empty mode, which the last test takes as
        // the sign of Wine's own powershell.exe.
        mode = get_env(L"ZANTREL_TEST_POWERSHELL").value_or(L"");
        env.set(L"USERPROFILE", profile.path().wstring());
        // A desktop that already exists is no error: create_directory then returns false without
        // throwing.
        fs::create_directory(desktop_dir());
        // The desktop is the shell's known folder, which the profile above doesn't move: it
        // is the prefix's own and outlives a test, so each test starts and ends without links.
        remove_links();
        env.set(L"ZANTREL_FAKE_POWERSHELL_DIR", capture.path().wstring());
        env.set(L"ZANTREL_FAKE_POWERSHELL_STAGE", shortcut_path(STAGE_LINK_NAME).wstring());
    }
    // Runs after a failed or skipped test body too, so a link made halfway doesn't reach the next
    // test.
    void TearDown() override { remove_links(); }
    // With an error_code nothing throws here. A link that can't be removed goes unreported and
    // shows up only in a test's own checks.
    static void remove_links() {
        std::error_code ignored;
        fs::remove(shortcut_path(), ignored);
        fs::remove(shortcut_path(STAGE_LINK_NAME), ignored);
    }
    // Has to name the same file that create_desktop_shortcut() writes, or expect_no_leftovers()
    // would pass without checking anything. The "capture" run confirms it by comparing the
    // recorded arguments with this path.
    fs::path script() const { return fs::temp_directory_path() / "Zantrel-shortcut.ps1"; }
    // Covers the intermediate files only. Whether the finished link is new, old or absent differs
    // by test, so each checks that itself.
    void expect_no_leftovers() const {
        EXPECT_FALSE(fs::exists(script()));
        EXPECT_FALSE(fs::exists(shortcut_path(STAGE_LINK_NAME)));
    }

    std::wstring mode;
    TempDir profile;
    TempDir capture;
    EnvGuard env;
};

TEST_F(WindowsShortcut, TheStandInGetsTheExactWordsAndAUtf16Script) {
    if (mode != L"capture") GTEST_SKIP() << "needs the PowerShell stand-in";
    env.set(L"ZANTREL_FAKE_POWERSHELL_MODE", L"save");
    const fs::path link = create_desktop_shortcut();
    EXPECT_EQ(link, shortcut_path());
    EXPECT_EQ(read_file(link), "new link");
    expect_no_leftovers();

    const std::string script_path = path_text(script());
    std::string expected_args;
    // The expected words come from the program's own function, so this comparison shows only that
    // they arrive unchanged, one per line. The literal text searched for below pins what some of
    // them are.
    for (const auto& word : shortcut_script_arguments(script_path)) expected_args += word + "\n";
    EXPECT_EQ(read_file(capture / "args.txt"), expected_args);
    EXPECT_NE(expected_args.find("-ExecutionPolicy\nBypass\n-File\n"), std::string::npos);

    // The fields are rebuilt with the program's own helpers, so the comparison of the whole script
    // shows that the right values went in. The byte checks after it fix the encoding
    // independently.
    const Launcher command = launcher();
    ShellLinkFields fields;
    fields.stage_path = path_text(shortcut_path(STAGE_LINK_NAME));
    fields.target = command.words.front();
    fields.working_dir = path_text(command.working_dir);
    fields.icon_file = path_text(ensure_icon_file());
    fields.description = std::string(APP_NAME);
    const std::string bytes = read_file(capture / "script.ps1");
    EXPECT_EQ(bytes, utf16le_with_bom(shell_link_script(fields)));
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // The length is given because the text holds zero bytes: without it the string would end after
    // "\r". The four bytes are one CR LF in UTF-16LE.
    EXPECT_NE(bytes.find(std::string("\r\0\n\0", 4)), std::string::npos);
    EXPECT_NE(bytes.substr(bytes.size() - 2), std::string("\n\0", 2));
}

TEST_F(WindowsShortcut, AFailingPowerShellKeepsTheOldLinkAndShowsItsErrorText) {
    if (mode != L"capture") GTEST_SKIP() << "needs the PowerShell stand-in";
    env.set(L"ZANTREL_FAKE_POWERSHELL_MODE", L"fail");
    // Gives the failure something to destroy, so that the check at the end can tell an untouched
    // link from a replaced one.
    write_file(shortcut_path(), "old link");
    try {
        create_desktop_shortcut();
        ADD_FAILURE() << "no failure";
    } catch (const ChildProcessError& failure) {
        EXPECT_EQ(failure.exit_status(), 1);
        EXPECT_EQ(shortcut_failure_text(failure), "Access to the desktop was denied.");
    }
    EXPECT_EQ(read_file(shortcut_path()), "old link");
    expect_no_leftovers();
}

TEST_F(WindowsShortcut, AMissingPowerShellGivesTheStartFailureText) {
    if (mode != L"missing") GTEST_SKIP() << "needs a prefix without powershell.exe";
    try {
        create_desktop_shortcut();
        ADD_FAILURE() << "no failure";
    } catch (const OsError& failure) {
        // No child ran, so there is no exit status and the error is an OsError, whose text is
        // shown unaltered.
        const std::string text = shortcut_failure_text(failure);
        EXPECT_EQ(text, failure.what());
        const std::string start = path_text(powershell_program()) +
                                  " -NoProfile -NonInteractive -ExecutionPolicy Bypass -File ";
        // rfind from position 0 can match only at the very start, so this is a prefix check. What
        // follows "-File " isn't compared.
        EXPECT_EQ(text.rfind(start, 0), 0u) << text;
        std::printf("error box text: %s\n", text.c_str());
    }
    EXPECT_FALSE(fs::exists(shortcut_path()));
    expect_no_leftovers();
}

TEST_F(WindowsShortcut, APowerShellBesideTheProgramIsNeverRun) {
    if (mode != L"missing") GTEST_SKIP() << "needs a prefix without powershell.exe";
    // A powershell.exe planted in the program's folder, which Windows searches first for a
    // bare program name, would make the link if it ran.
    const fs::path planted = program_dir() / "powershell.exe";
    fs::copy_file(program_dir() / "zantrel_powershell_stand_in.exe", planted,
                  fs::copy_options::overwrite_existing);
    // Removes the planted program however the test body is left, so that later tests don't find it
    // in the program's folder.
    struct Unplant {
        fs::path path;
        ~Unplant() { fs::remove(path); }
    } unplant{planted};
    env.set(L"ZANTREL_FAKE_POWERSHELL_MODE", L"save");
    EXPECT_THROW(create_desktop_shortcut(), OsError);
    EXPECT_FALSE(fs::exists(capture / "args.txt"));
    EXPECT_FALSE(fs::exists(shortcut_path()));
    expect_no_leftovers();
}

TEST_F(WindowsShortcut, APowerShellThatMakesNoLinkIsAFailureAndLeavesNothing) {
    if (!mode.empty()) GTEST_SKIP() << "needs Wine's own powershell.exe";
    try {
        create_desktop_shortcut();
        // Either type of failure is accepted below. What matters is that a run without a link
        // isn't reported as success.
        ADD_FAILURE() << "no failure";
    } catch (const OsError& failure) {
        std::printf("error box text: %s\n", shortcut_failure_text(failure).c_str());
    } catch (const ChildProcessError& failure) {
        std::printf("error box text: %s\n", shortcut_failure_text(failure).c_str());
    }
    EXPECT_FALSE(fs::exists(shortcut_path()));
    expect_no_leftovers();
}

}  // namespace
}  // namespace zantrel::testing
