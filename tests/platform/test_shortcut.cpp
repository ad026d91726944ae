/*
 * Checks how desktop shortcuts are made and removed, inside temporary folders instead of the
 * user's own. The Linux tests redirect HOME and PATH, let the real entry file be written and read
 * back what a scripted gio logged. The Windows tests hand make_windows_link() a job and a fake
 * process runner, which compares the request with that same job and then acts out one chosen
 * outcome. A run is judged by the error text it gives and by which of the link, stage and script
 * files remain on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/failures.hpp"
#include "base/path_text.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/locations.hpp"
#include "desktop/platform/shortcut.hpp"
#include "test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// PATH holds nothing but the temporary bin folder, so a gio installed on the machine is out of
// reach and the command exists only once a test has called gio().
class LinuxShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", home.path().string());
        fs::create_directory(home / "bin");
        env.set("PATH", (home / "bin").string());
        // Must follow the two env.set() calls: the locations are read again from the changed
        // environment. TearDown() keeps the same order, restoring first and reloading second, so
        // that later tests don't inherit the temporary home.
        reload_locations();
    }
    void TearDown() override {
        env.restore();
        reload_locations();
    }
    // The script appends its arguments to gio.log, one line per call, and ends with `status`. The
    // single quotes keep a log path with spaces in one piece.
    void gio(int status) {
        write_program(home / "bin", "gio",
                      "echo \"$*\" >> '" + (home / "gio.log").string() + "'\necho noise\nexit " +
                          std::to_string(status));
    }

    TempDir home;
    EnvGuard env;
};

TEST_F(LinuxShortcut, WritesAnExecutableTrustedEntryThatNamesTheIcon) {
    gio(0);
    const fs::path link = home / "Desktop/Zantrel.desktop";
    EXPECT_EQ(shortcut_path(), link);
    EXPECT_EQ(shortcut_path("Other.desktop"), home / "Desktop/Other.desktop");
    EXPECT_EQ(create_desktop_shortcut(), link);

    const fs::path icon = APP_DIR() / "app.png";
    EXPECT_TRUE(fs::is_regular_file(icon));
    const Launcher command = launcher();
    EXPECT_EQ(read_file(link), shortcut_desktop_entry("Zantrel", join_posix_command(command.words),
                                                      command.working_dir.string(), icon.string()));
    struct stat info {};
    ASSERT_EQ(::stat(link.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the entry must be
    // exactly rwxr-xr-x with none of those set.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // Comparing the whole log also proves that gio ran exactly once.
    EXPECT_EQ(read_file(home / "gio.log"), "set " + link.string() + " metadata::trusted true\n");
}

TEST_F(LinuxShortcut, AMissingOrFailingGioDoesNotMatter) {
    const fs::path link = home / "Desktop/Zantrel.desktop";
    EXPECT_EQ(create_desktop_shortcut(), link);  // no gio on PATH
    // The entry from the first call is overwritten, so the last check shows that a new one was
    // written although gio exits with 1.
    write_file(link, "older content");
    gio(1);
    EXPECT_EQ(create_desktop_shortcut(), link);
    EXPECT_NE(read_file(link), "older content");
}

TEST_F(LinuxShortcut, RemovingIgnoresAMissingFileButReportsOtherFailures) {
    create_desktop_shortcut();
    remove_desktop_shortcut();
    EXPECT_FALSE(fs::exists(shortcut_path()));
    remove_desktop_shortcut();
    // A folder that isn't empty takes the shortcut's place. A plain file removal can't delete it,
    // and this failure must not pass for a missing file.
    fs::create_directories(shortcut_path() / "inside");
    EXPECT_THROW(remove_desktop_shortcut(), OsError);
}

TEST_F(LinuxShortcut, AFolderThatCannotBeMadeIsAnOsFailure) {
    write_file(home / "Desktop", "a file where the folder belongs");
    EXPECT_THROW(create_desktop_shortcut(), OsError);
}

// Stands in for PowerShell: checks what it was asked to run and acts out one outcome.
class FakePowerShell : public ProcessRunner {
public:
    enum Outcome { SAVES, FAILS, FAILS_SILENTLY, HANGS, MISSING } outcome = SAVES;
    // Set by the fixture before any run, because run() reads through it. It points at the
    // fixture's own job, so changes a test makes after SetUp() are seen here too.
    const WindowsLinkJob* job = nullptr;
    int runs = 0;

    ProcessResult run(const ProcessRequest& request) override {
        ++runs;
        // The program exactly as the job names it, never a bare name to be searched for.
        EXPECT_EQ(request.program, path_text(job->powershell));
        EXPECT_EQ(request.args,
                  (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                            "Bypass", "-File", job->script.string()}));
        EXPECT_TRUE(request.capture);
        EXPECT_EQ(request.limit, job->limit);
        // The script has to be on disk, complete and in UTF-16LE with its byte order mark, by the
        // time the process starts.
        EXPECT_EQ(read_file(job->script), utf16le_with_bom(job->script_text));
        ProcessResult result;
        switch (outcome) {
            case SAVES:
                write_file(job->stage, "new link");
                break;
            case FAILS:
                // A partial stage file gives the caller something to clean up after the non-zero
                // exit.
                write_file(job->stage, "half a link");
                result.exit_status = 1;
                result.error_output = "\r\n  Access is denied.  \r\n";
                break;
            case FAILS_SILENTLY:
                result.exit_status = 1;
                break;
            case HANGS:
                // This outcome and the next one leave by exception instead of a result, so the
                // cleanup has to work on that path as well.
                throw ChildProcessError("Command 'powershell' timed out after 30 seconds", -1, "",
                                        true);
            case MISSING:
                throw OsError("No such file or directory");
        }
        return result;
    }
};

class WindowsLink : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "Desktop");
        fs::create_directories(dir / "Temp");
        job.link = dir / "Desktop/Zantrel.lnk";
        job.stage = dir / "Desktop/Zantrel-stage.lnk";
        job.script = dir / "Temp/Zantrel-shortcut.ps1";
        job.script_text = "$ErrorActionPreference = 'Stop'\r\n$s.Save()";
        job.powershell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
        powershell.job = &job;
        // Known old content tells a replaced shortcut ("new link") from an untouched one.
        write_file(job.link, "old link");
    }
    void expect_no_leftovers() {
        EXPECT_FALSE(fs::exists(job.script));
        EXPECT_FALSE(fs::exists(job.stage));
    }

    TempDir dir;
    WindowsLinkJob job;
    FakePowerShell powershell;
};

TEST_F(WindowsLink, MovesTheSavedStageLinkOntoTheShortcut) {
    // A stale stage file must neither stop the run nor end up as the shortcut.
    write_file(job.stage, "left by an interrupted attempt");
    EXPECT_EQ(make_windows_link(job, powershell), job.link);
    EXPECT_EQ(read_file(job.link), "new link");
    expect_no_leftovers();
}

TEST_F(WindowsLink, EveryFailureLeavesTheShortcutAndNoFilesBehind) {
    struct Case {
        FakePowerShell::Outcome outcome;
        std::string text;  // what the error box shows
    };
    // With error output, the text is that output trimmed of its blanks and line ends; without any,
    // it is built from the command line and the exit status.
    const std::vector<Case> cases = {
        {FakePowerShell::FAILS, "Access is denied."},
        {FakePowerShell::FAILS_SILENTLY,
         "Command '" + job.powershell.string() +
             " -NoProfile -NonInteractive -ExecutionPolicy Bypass -File " + job.script.string() +
             "' returned non-zero exit status 1."},
        {FakePowerShell::HANGS, "Command 'powershell' timed out after 30 seconds"},
        {FakePowerShell::MISSING, "No such file or directory"},
    };
    // The rounds share one folder, so the checks at the end of each also confirm that the next
    // starts with the old link and no leftovers.
    for (const auto& c : cases) {
        powershell.outcome = c.outcome;
        try {
            make_windows_link(job, powershell);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const ChildProcessError& e) {
            EXPECT_EQ(shortcut_failure_text(e), c.text);
            EXPECT_EQ(e.exit_status(), c.outcome == FakePowerShell::HANGS ? -1 : 1);
        } catch (const OsError& e) {
            EXPECT_EQ(shortcut_failure_text(e), c.text);
        }
        EXPECT_EQ(read_file(job.link), "old link");
        expect_no_leftovers();
    }
}

TEST_F(WindowsLink, AScriptThatCannotBeWrittenRunsNothing) {
    job.script = dir / "no such folder/Zantrel-shortcut.ps1";
    EXPECT_THROW(make_windows_link(job, powershell), OsError);
    EXPECT_EQ(powershell.runs, 0);
}

}  // namespace
}  // namespace zantrel
