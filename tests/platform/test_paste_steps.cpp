// The Windows and macOS paste steps, run against stand-ins of the system calls.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failures.hpp"
#include "desktop/platform/paste_steps.hpp"

namespace zantrel {
namespace {

using namespace std::chrono_literals;

// Checks the call order, failure paths and results of the Windows and macOS step functions. A test
// sets the public flags of a fake, passes it to a step function, often with a lambda for the
// copying or encoding step, and then inspects what the fake recorded. FakeWin32 and FakePasteboard
// log calls as text in order of arrival, so a logged call that is added, dropped or moved breaks
// the exact comparisons. FakeRunner keeps whole requests instead and starts no process.
class FakeWin32 : public Win32Clipboard {
public:
    std::uintptr_t window = 0x100;
    std::uint32_t window_pid = 42;
    std::uint32_t own_pid = 7;
    bool alloc_fails = false;
    bool lock_fails = false;
    int open_failures = 0;  // attempts that fail before one succeeds
    bool empty_ok = true;
    bool empty_throws = false;
    bool set_ok = true;

    std::vector<std::string> calls;
    std::string block_content;
    std::vector<std::chrono::milliseconds> sleeps;

    std::uintptr_t foreground_window() override {
        calls.push_back("foreground");
        return window;
    }
    std::uint32_t window_process_id(std::uintptr_t w) override {
        calls.push_back("process_of " + std::to_string(w));
        return window_pid;
    }
    // Leaves no entry in calls, so a refused paste shows exactly two: "foreground" and
    // "process_of".
    std::uint32_t current_process_id() override { return own_pid; }
    void key_event(std::uint8_t key, std::uint8_t scan, std::uint32_t flags,
                   std::uintptr_t extra) override {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(scan) + " " +
                        std::to_string(flags) + " " + std::to_string(extra));
    }
    void* global_alloc(unsigned flags, std::size_t size) override {
        calls.push_back("alloc " + std::to_string(flags) + " " + std::to_string(size));
        if (alloc_fails) return nullptr;
        memory = std::make_unique<std::vector<char>>(size);
        // The handle is the address of the vector object, while global_lock returns the address of
        // its bytes. Steps that mix up the two fail the handle checks in global_lock,
        // set_clipboard_data and global_free.
        return memory.get();
    }
    void* global_lock(void* block) override {
        calls.push_back("lock");
        EXPECT_EQ(block, memory.get());
        return lock_fails ? nullptr : memory->data();
    }
    void global_unlock(void*) override {
        calls.push_back("unlock");
        // Takes the content here because the steps write between lock and unlock. The whole block
        // is copied, so a block larger than the data would show as extra bytes.
        block_content.assign(memory->begin(), memory->end());
    }
    void global_free(void* block) override {
        // Only logs the call; the memory lives on until the fake goes or allocates again. A double
        // free therefore shows up as a count of 2 rather than as a crash.
        calls.push_back("free");
        EXPECT_EQ(block, memory.get());
    }
    bool open_clipboard(std::uintptr_t owner) override {
        calls.push_back("open " + std::to_string(owner));
        // Compares before decrementing: with open_failures = 1 the first call sees 1 and fails,
        // the second sees 0 and succeeds, and later ones see negative numbers and succeed too.
        return open_failures-- <= 0;
    }
    bool empty_clipboard() override {
        calls.push_back("empty");
        if (empty_throws) throw std::runtime_error("boom");
        return empty_ok;
    }
    void* set_clipboard_data(unsigned format, void* block) override {
        calls.push_back("set " + std::to_string(format));
        EXPECT_EQ(block, memory.get());
        // As in Win32, a non-null result means the clipboard now owns the block, and null leaves
        // it with the caller, who must free it.
        return set_ok ? block : nullptr;
    }
    void close_clipboard() override { calls.push_back("close"); }
    void sleep(std::chrono::milliseconds d) override {
        calls.push_back("sleep");
        // Records the pause without waiting, so the retry test takes no real time.
        sleeps.push_back(d);
    }

    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

private:
    std::unique_ptr<std::vector<char>> memory;
};

TEST(WindowsPaste, SendsCtrlVAfterTheClipboardStepToAnotherProgramsWindow) {
    FakeWin32 fake;
    bool copied = false;
    EXPECT_TRUE(paste_windows_steps(fake, [&] {
                    copied = true;
                    fake.calls.push_back("copy");
                    return true;
                }).pasted());
    EXPECT_TRUE(copied);
    // 256 is the default window 0x100 in decimal. Key 17 is Ctrl and 86 is V; flag 0 presses and 2
    // releases, so V goes down and up while Ctrl is held.
    const std::vector<std::string> expected = {
        "foreground",   "process_of 256", "copy",         "key 17 0 0 0",
        "key 86 0 0 0", "key 86 0 2 0",   "key 17 0 2 0",
    };
    EXPECT_EQ(fake.calls, expected);
}

TEST(WindowsPaste, LeavesTheClipboardAloneWithoutAForeignWindowInFront) {
    FakeWin32 none;
    // window_pid stays 42 and own_pid 7, so this refusal comes from the zero handle and not from
    // matching processes.
    none.window = 0;
    FakeWin32 own;
    own.window_pid = own.own_pid;
    for (FakeWin32* fake : {&none, &own}) {
        bool copied = false;
        // The lambda both notes that it ran and reports success, so a refusal can't be put down to
        // a failed copy.
        EXPECT_EQ(paste_windows_steps(*fake, [&] { return copied = true; }).reason,
                  fake == &own ? PasteReason::own_window : PasteReason::tool_failed);
        EXPECT_FALSE(copied);
        // The process of the window is asked even when there is none.
        ASSERT_EQ(fake->calls.size(), 2u);
        EXPECT_EQ(fake->calls[1].rfind("process_of", 0), 0u);
    }
}

TEST(WindowsPaste, SendsNoKeysWhenTheClipboardStepFails) {
    FakeWin32 fake;
    EXPECT_EQ(paste_windows_steps(fake, [] { return false; }).tool, WIN32_CLIPBOARD_TOOL);
    // The two calls are the window lookups made before the copy; a keystroke would add a third.
    EXPECT_EQ(fake.calls.size(), 2u);
}

TEST(WindowsClipboard, HandsTheBitmapToTheClipboardInABlockOfItsExactSize) {
    FakeWin32 fake;
    // The explicit length keeps the embedded zeros: 4 header bytes and 6 letters make 10. Without
    // it the string would end after the first byte.
    const std::string dib("\x28\0\0\0bitmap", 10);
    EXPECT_TRUE(copy_dib_steps(fake, dib, 0x55));
    // The block is filled and unlocked before the clipboard is opened. Owner 0x55 appears as 85,
    // and there is no "free" because the clipboard has taken the block.
    const std::vector<std::string> expected = {"alloc 2 10", "lock",  "unlock", "open 85",
                                               "empty",      "set 8", "close"};
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(fake.block_content, dib);
}

TEST(WindowsClipboard, FreesTheBlockOnEveryPathTheClipboardDidNotTakeIt) {
    struct Case {
        const char* name;
        void (*setup)(FakeWin32&);
        std::vector<std::string> calls;
    };
    // A failed lock is followed by no unlock, and a failed allocation by no free. Once the
    // clipboard is open, the block is freed before the close.
    const std::vector<Case> cases = {
        {"no block", [](FakeWin32& f) { f.alloc_fails = true; }, {"alloc 2 3"}},
        {"no address", [](FakeWin32& f) { f.lock_fails = true; }, {"alloc 2 3", "lock", "free"}},
        {"empty fails",
         [](FakeWin32& f) { f.empty_ok = false; },
         {"alloc 2 3", "lock", "unlock", "open 0", "empty", "free", "close"}},
        {"set fails",
         [](FakeWin32& f) { f.set_ok = false; },
         {"alloc 2 3", "lock", "unlock", "open 0", "empty", "set 8", "free", "close"}},
    };
    for (const auto& c : cases) {
        FakeWin32 fake;
        c.setup(fake);
        EXPECT_FALSE(copy_dib_steps(fake, "abc", 0)) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
    }
}

TEST(WindowsClipboard, TriesTenTimesToOpenTheClipboardWithAPauseAfterEachFailure) {
    FakeWin32 busy;
    busy.open_failures = 1000;
    EXPECT_FALSE(copy_dib_steps(busy, "abc", 0));
    EXPECT_EQ(busy.count("open 0"), 10);
    // Ten pauses for ten attempts: the last failure is followed by one as well, although no
    // attempt comes after it.
    EXPECT_EQ(busy.sleeps, std::vector<std::chrono::milliseconds>(10, 50ms));
    EXPECT_EQ(busy.count("free"), 1);
    // The clipboard was never opened, so the block is freed but nothing may be closed or emptied.
    EXPECT_EQ(busy.count("close"), 0);
    EXPECT_EQ(busy.count("empty"), 0);

    FakeWin32 late;
    // Nine failures put the success on the tenth and last attempt, which gives 10 opens but only 9
    // pauses.
    late.open_failures = 9;
    EXPECT_TRUE(copy_dib_steps(late, "abc", 0));
    EXPECT_EQ(late.count("open 0"), 10);
    EXPECT_EQ(late.sleeps.size(), 9u);
    EXPECT_EQ(late.count("free"), 0);
    EXPECT_EQ(late.count("close"), 1);
}

TEST(WindowsClipboard, ClosesTheClipboardOnceAndFreesTheBlockWhenAStepThrows) {
    FakeWin32 fake;
    fake.empty_throws = true;
    // The exception must reach the caller unchanged, with the clipboard closed and the block freed
    // on the way out.
    EXPECT_THROW(copy_dib_steps(fake, "abc", 0), std::runtime_error);
    EXPECT_EQ(fake.count("close"), 1);
    EXPECT_EQ(fake.count("free"), 1);
}

class FakePasteboard : public MacPasteboard {
public:
    bool reachable = true;
    bool accepts = true;
    std::vector<std::string> calls;
    bool available() override { return reachable; }
    void clear_contents() override { calls.push_back("clear"); }
    bool write_png_image(std::string png) override {
        calls.push_back("write " + png);
        return accepts;
    }
};

class FakeRunner : public ProcessRunner {
public:
    int exit_status = 0;
    bool time_out = false;
    bool missing = false;
    std::vector<ProcessRequest> requests;
    ProcessResult run(const ProcessRequest& request) override {
        // Recorded before either throw, so a run that fails still counts as attempted.
        requests.push_back(request);
        if (missing) throw OsError("No such file or directory");
        if (time_out) throw ChildProcessError("timed out", -1, "", true);
        ProcessResult result;
        result.exit_status = exit_status;
        return result;
    }
};

TEST(MacPaste, PutsOneImageOnTheClearedPasteboardThenTypesCmdV) {
    for (int status : {0, 1}) {
        FakePasteboard pasteboard;
        FakeRunner runner;
        runner.exit_status = status;  // System Events refusing the keystroke changes nothing
        EXPECT_TRUE(paste_mac_steps(
                        pasteboard, runner, [] { return std::string("PNG"); }, 15s)
                        .pasted());
        EXPECT_EQ(pasteboard.calls, (std::vector<std::string>{"clear", "write PNG"}));
        ASSERT_EQ(runner.requests.size(), 1u);
        const ProcessRequest& r = runner.requests[0];
        EXPECT_EQ(r.program, "osascript");
        // The script is a single argument after -e, so its inner quotes belong to AppleScript.
        EXPECT_EQ(r.args,
                  (std::vector<std::string>{"-e",
                                            "tell application \"System Events\" to keystroke \"v\" "
                                            "using command down"}));
        EXPECT_EQ(r.limit, 15s);
        EXPECT_FALSE(r.capture);
    }
}

TEST(MacCopy, PutsOneImageOnTheClearedPasteboardAndTypesNothing) {
    FakePasteboard pasteboard;
    EXPECT_TRUE(copy_mac_steps(pasteboard, [] { return std::string("PNG"); }));
    EXPECT_EQ(pasteboard.calls, (std::vector<std::string>{"clear", "write PNG"}));
    FakePasteboard refusing;
    refusing.accepts = false;
    EXPECT_FALSE(copy_mac_steps(refusing, [] { return std::string("PNG"); }));
    FakePasteboard unreachable;
    unreachable.reachable = false;
    EXPECT_FALSE(
        copy_mac_steps(unreachable, []() -> std::string { throw InvalidPhotoError("x"); }));
    EXPECT_THROW(copy_mac_steps(pasteboard, []() -> std::string { throw InvalidPhotoError("x"); }),
                 InvalidPhotoError);
}

TEST(MacPaste, AnswersFalseWhenAppKitIsOutOfReachOrRefusesOrTheKeystrokeHangs) {
    FakePasteboard unreachable;
    unreachable.reachable = false;
    FakeRunner runner;
    bool encoded = false;
    EXPECT_EQ(paste_mac_steps(
                  unreachable, runner,
                  [&] {
                      encoded = true;
                      return std::string();
                  },
                  15s)
                  .tool,
              MAC_PASTEBOARD_TOOL);
    // The photo isn't encoded when there is no pasteboard to put it on.
    EXPECT_FALSE(encoded);
    EXPECT_TRUE(unreachable.calls.empty());

    FakePasteboard refusing;
    refusing.accepts = false;
    EXPECT_EQ(paste_mac_steps(
                  refusing, runner, [] { return std::string("PNG"); }, 15s)
                  .reason,
              PasteReason::tool_failed);
    // The same runner served both failed pastes above, so neither of them typed a key into the
    // front window.
    EXPECT_TRUE(runner.requests.empty());

    FakePasteboard pasteboard;
    FakeRunner hanging;
    hanging.time_out = true;
    const PasteResult hung = paste_mac_steps(
        pasteboard, hanging, [] { return std::string("PNG"); }, 15s);
    // The runner's timeout exception is turned into a result and doesn't escape.
    EXPECT_EQ(hung.reason, PasteReason::tool_failed);
    EXPECT_EQ(hung.tool, "osascript");
}

TEST(MacPaste, PhotoFailuresReachTheCallerAndAMissingOsascriptIsNamed) {
    FakePasteboard pasteboard;
    FakeRunner runner;
    EXPECT_THROW(
        paste_mac_steps(
            pasteboard, runner, []() -> std::string { throw InvalidPhotoError("bad"); }, 15s),
        InvalidPhotoError);
    // Encoding comes before clearing, so a bad photo leaves the user's pasteboard content in
    // place.
    EXPECT_TRUE(pasteboard.calls.empty());

    FakeRunner missing;
    missing.missing = true;
    const PasteResult result = paste_mac_steps(
        pasteboard, missing, [] { return std::string("PNG"); }, 15s);
    // An OsError from the runner gives tool_missing, while a timeout gives tool_failed.
    EXPECT_EQ(result.reason, PasteReason::tool_missing);
    EXPECT_EQ(result.tool, "osascript");
}

}  // namespace
}  // namespace zantrel
