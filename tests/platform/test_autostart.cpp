/*
 * Checks how starting with the system is switched on and off, on Windows through a registry held
 * in memory and on Linux through a desktop entry in a temporary home folder. The registry tests
 * run the real read and write functions against FakeRegistry, then look at its stored values, its
 * log of calls and its count of open keys. The Linux fixture redirects the environment and has the
 * locations reloaded before and after each test. Between them, two tests cover which program file
 * the launch command names after an upgrade, one of them with a real child process.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "base/failures.hpp"
#include "desktop/platform/autostart.hpp"
#include "desktop/platform/autostart_registry.hpp"
#include "desktop/platform/launch_texts.hpp"
#include "desktop/platform/locations.hpp"
#include "test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace testing;

// Any nonzero code makes a fake call fail; this one reappears in the expected message "system
// error 5".
constexpr long ACCESS_DENIED = 5;

// Holds one set of values whatever subkey is asked for, so a wrong subkey shows only in the log of
// calls. The failure codes are 0 for success, and a test sets one to make the matching step fail.
class FakeRegistry : public Registry {
public:
    // Only opening for reading looks at this; creating a key succeeds without it, unless
    // create_code is set.
    bool key_exists = true;
    long open_code = 0;
    long create_code = 0;
    // Shared by setting and deleting, so one refused registry serves both directions of
    // write_run_value.
    long write_code = 0;
    std::map<std::string, std::string> values;
    std::vector<std::string> calls;
    // Raised by each successful open and lowered by each close. After a call it must be 0: a
    // positive number is a key left open, a negative one a close without an open.
    int open_keys = 0;

    long open_for_reading(std::string_view subkey, void** key) override {
        calls.push_back("open " + std::string(subkey));
        if (!key_exists) return REGISTRY_NOT_FOUND;
        if (open_code) return open_code;
        return opened(key);
    }
    long create_for_setting(std::string_view subkey, void** key) override {
        calls.push_back("create " + std::string(subkey));
        if (create_code) return create_code;
        return opened(key);
    }
    // Queries aren't logged, which is why the expected call lists go straight from open to close.
    long query_text(void* key, std::string_view name, std::string* data) override {
        EXPECT_EQ(key, this);
        auto it = values.find(std::string(name));
        if (it == values.end()) return REGISTRY_NOT_FOUND;
        *data = it->second;
        return 0;
    }
    long set_text(void*, std::string_view name, std::string_view data) override {
        // Logged before the failure code is looked at, so refused attempts appear in the log too.
        calls.push_back("set " + std::string(name) + "=" + std::string(data));
        if (write_code) return write_code;
        values[std::string(name)] = data;
        return 0;
    }
    long delete_value(void*, std::string_view name) override {
        calls.push_back("delete " + std::string(name));
        if (write_code) return write_code;
        // erase returns how many entries it removed, so deleting an absent value reports "not
        // found", which the caller has to tolerate.
        return values.erase(std::string(name)) ? 0 : REGISTRY_NOT_FOUND;
    }
    void close(void* key) override {
        EXPECT_EQ(key, this);
        calls.push_back("close");
        --open_keys;
    }
    std::string error_text(long code) override { return "system error " + std::to_string(code); }

private:
    // The fake hands out its own address as the key, which lets query_text and close check that
    // they get back what was opened.
    long opened(void** key) {
        *key = this;
        ++open_keys;
        return 0;
    }
};

const std::string RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(RunValue, ReadsTheValueAndEveryFailureAsNone) {
    FakeRegistry present;
    present.values["Zantrel"] = R"("C:\Old Place\zantrel.exe")";
    EXPECT_EQ(read_run_value(present), R"("C:\Old Place\zantrel.exe")");
    EXPECT_EQ(present.calls, (std::vector<std::string>{"open " + RUN, "close"}));

    FakeRegistry empty_value;
    empty_value.values["Zantrel"] = "";
    FakeRegistry no_value;
    FakeRegistry no_key;
    no_key.key_exists = false;
    FakeRegistry refused;
    refused.open_code = ACCESS_DENIED;
    // An empty value, a missing value, a missing key and a refused open all read as the empty
    // string, so callers can't tell them apart.
    for (FakeRegistry* r : {&empty_value, &no_value, &no_key, &refused}) {
        EXPECT_EQ(read_run_value(*r), "");
        EXPECT_EQ(r->open_keys, 0) << "key left open";
    }
}

TEST(RunValue, WritesAndDeletesTheValueAndClosesTheKey) {
    FakeRegistry registry;
    write_run_value(registry, true, R"("C:\A B\zantrel.exe")");
    EXPECT_EQ(registry.values["Zantrel"], R"("C:\A B\zantrel.exe")");
    write_run_value(registry, false, "");
    write_run_value(registry, false, "");  // already gone: no failure
    EXPECT_TRUE(registry.values.empty());
    // Each write is a complete round of create, one change and close. Deleting goes through create
    // as well, even the second time, when the value is already gone.
    EXPECT_EQ(registry.calls,
              (std::vector<std::string>{"create " + RUN, "set Zantrel=\"C:\\A B\\zantrel.exe\"",
                                        "close", "create " + RUN, "delete Zantrel", "close",
                                        "create " + RUN, "delete Zantrel", "close"}));
    EXPECT_EQ(registry.open_keys, 0);
}

TEST(RunValue, RefusedAccessIsAnOsFailureWithTheSystemsText) {
    for (bool enabled : {true, false}) {
        FakeRegistry cannot_open;
        cannot_open.create_code = ACCESS_DENIED;
        FakeRegistry cannot_write;
        cannot_write.write_code = ACCESS_DENIED;
        // The count of 0 below means something different for each: a key that couldn't be opened
        // must not be closed, and one that was opened must be closed although the write throws.
        for (FakeRegistry* r : {&cannot_open, &cannot_write}) {
            try {
                write_run_value(*r, enabled, "x");
                ADD_FAILURE() << "no failure";
            } catch (const OsError& e) {
                EXPECT_STREQ(e.what(), "system error 5");
            }
            EXPECT_EQ(r->open_keys, 0) << "key left open";
        }
    }
}

class LinuxAutostart : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", home.path().string());
        // Deliberately not the .config folder under HOME: the tests below expect the entry in
        // .config all the same, so they would fail if this variable decided the place.
        env.set("XDG_CONFIG_HOME", (home / "elsewhere").string());
        reload_locations();
    }
    void TearDown() override {
        env.restore();
        // Has to follow the restore, or later tests would go on with locations inside the
        // temporary folder.
        reload_locations();
    }

    TempDir home;
    EnvGuard env;
};

TEST_F(LinuxAutostart, LaunchesThisExecutableFromItsFolder) {
    // On Linux this link leads to the file of the running process, here the test program itself.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const Launcher command = launcher();
    EXPECT_EQ(command.words, std::vector<std::string>{exe.string()});
    EXPECT_EQ(command.program(), exe);
    EXPECT_EQ(command.working_dir, exe.parent_path());
    EXPECT_EQ(autostart_command(), quote_posix_word(exe.string()));
}

TEST(InstalledExecutable, NamesTheInstalledFileAfterAnUpgrade) {
    TempDir dir;
    write_file(dir / "zantrel", "new version");
    write_file(dir / "odd (deleted)", "a name that really ends so");
    const fs::path fallback = "/from/the/toolkit/zantrel";
    const struct {
        // Linux adds " (deleted)" to a process's program link once that file is gone. The ending
        // is dropped only when the full name doesn't exist and the shortened one does; the
        // fallback serves when the link couldn't be read.
        std::optional<fs::path> target;
        fs::path expected;
    } cases[] = {
        {dir / "zantrel", dir / "zantrel"},
        {fs::path(dir / "zantrel").concat(" (deleted)"), dir / "zantrel"},
        {dir / "odd (deleted)", dir / "odd (deleted)"},
        // Removed, not replaced: nothing better than what the system says.
        {dir / "gone (deleted)", dir / "gone (deleted)"},
        {std::nullopt, fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installed_executable(c.target, fallback), c.expected)
            << (c.target ? c.target->string() : "unreadable");
}

// The running program's file replaced under it, as a package upgrade does (a new file renamed
// over the old one): the launch command still names the installed program.
TEST(InstalledExecutable, ARunningProgramReplacedByAnUpgradeNamesTheNewFile) {
    TempDir dir;
    const fs::path program = dir / "zantrel";
    fs::copy_file(ZANTREL_LAUNCHER_PROBE, program);
    // One pipe holds the child back until its line arrives, the other brings its output to the
    // test.
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // If the program can't be started, _exit ends the child at once instead of letting it run on
    // through the parent's test code, and status 127 fails the check at the end.
    if (pid == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::close(to_child[1]);
        ::close(from_child[0]);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // Give the program time to start from the old file before it is replaced.
    const fs::path running = "/proc/" + std::to_string(pid) + "/exe";
    // With an error code, an unreadable link gives an empty path and another round of waiting
    // instead of an exception.
    std::error_code ec;
    // Until the exec, the link still names the test program. The wait ends when it names the copy,
    // or after 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && fs::read_symlink(running, ec) != program; ++i) ::usleep(10000);
    fs::copy_file(ZANTREL_LAUNCHER_PROBE, dir / "zantrel.new");
    // Renaming puts a different file under the old name while the child keeps running from the old
    // one, whose link now ends in " (deleted)". Writing into the running file instead would be
    // refused by the system.
    fs::rename(dir / "zantrel.new", program);
    // The child asks for its launch command only after this line, so the answer is made with the
    // new file in place.
    ASSERT_EQ(::write(to_child[1], "\n", 1), 1);
    ::close(to_child[1]);
    std::string printed;
    char buffer[512];
    // Reads until the child's exit closes the pipe; this ends only because the parent has closed
    // its own writing end above.
    for (ssize_t n; (n = ::read(from_child[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, n);
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(printed, program.string() + "\n");
}

TEST_F(LinuxAutostart, WritesReplacesAndRemovesTheEntry) {
    const fs::path file = home / ".config/autostart/Zantrel.desktop";
    EXPECT_EQ(autostart_file(), file);
    EXPECT_EQ(read_autostart(), "");
    set_autostart(false);  // nothing to remove: no failure

    // An entry left by an installation elsewhere counts, whatever it holds, until replaced.
    fs::create_directories(file.parent_path());
    write_file(file, "[Desktop Entry]\nExec=/old/place/zantrel\n");
    // What comes back is the path of the entry, not the command inside it, so an entry for another
    // program location still reads as switched on.
    EXPECT_EQ(read_autostart(), file.string());

    set_autostart(true);
    const Launcher command = launcher();
    // The whole file is compared, which shows that the old entry was replaced and not added to.
    EXPECT_EQ(read_file(file), autostart_desktop_entry("Zantrel", join_posix_command(command.words),
                                                       command.working_dir.string()));
    EXPECT_EQ(read_autostart(), file.string());

    set_autostart(false);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_autostart(), "");
}

TEST_F(LinuxAutostart, CreatesMissingFoldersAndReportsWhatItCannotWrite) {
    set_autostart(true);
    EXPECT_TRUE(fs::is_regular_file(home / ".config/autostart/Zantrel.desktop"));
    fs::remove_all(home / ".config");
    // A plain file in the folder's place makes the write fail whatever rights the tests run with,
    // whereas a read-only folder wouldn't stop root.
    write_file(home / ".config", "a file where the folder belongs");
    EXPECT_THROW(set_autostart(true), OsError);
}

}  // namespace
}  // namespace zantrel
