/*
 * Runs real shell commands through run_process and checks what comes back: output, exit status or
 * exception. A status other than 0 is an ordinary result until check_exit_status turns it into a
 * ChildProcessError, while a time-out or a failed start is thrown by run_process itself. Input
 * goes in either as one string or through a feed callback, and both must cope with a program that
 * stops reading.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "base/failures.hpp"
#include "desktop/platform/process.hpp"
#include "test_paste_support.hpp"

namespace zantrel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

ProcessRequest shell(const std::string& script, bool capture = true) {
    ProcessRequest request;
    request.program = "/bin/sh";
    request.args = {"-c", script};
    request.capture = capture;
    request.limit = 20s;
    return request;
}

TEST(ChildProcess, FeedsStandardInputAndCapturesBothOutputs) {
    // cat ends only when its input is closed, so the run also shows that the input is closed after
    // the last byte.
    ProcessRequest request = shell("cat; echo oops >&2; exit 3");
    request.input = "hello";
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.output, "hello");
    EXPECT_EQ(result.error_output, "oops\n");
    EXPECT_EQ(result.exit_status, 3);
    try {
        check_exit_status(request, result);
        FAIL() << "no failure";
    } catch (const ChildProcessError& e) {
        EXPECT_EQ(e.exit_status(), 3);
        EXPECT_EQ(e.error_output(), "oops\n");
        EXPECT_FALSE(e.timed_out());
        EXPECT_NE(std::string(e.what()).find("/bin/sh"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("exit status 3"), std::string::npos);
    }
}

TEST(ChildProcess, PassesLargeInputWholeAndSurvivesAProgramThatIgnoresIt) {
    ProcessRequest counting = shell("wc -c");
    // 8 << 20 is 8,388,608 bytes, far more than a pipe holds by default, so the write cannot
    // finish before the program reads.
    counting.input.assign(8 << 20, 'x');
    EXPECT_EQ(run_process(counting).output, std::to_string(8 << 20) + "\n");

    ProcessRequest ignoring = shell("exit 0");
    ignoring.input.assign(8 << 20, 'x');
    EXPECT_EQ(run_process(ignoring).exit_status, 0);

    // Stops reading but keeps running for a moment: the rest of the input is dropped.
    ProcessRequest closing = shell("exec 0<&-; sleep 1; exit 5");
    closing.input.assign(8 << 20, 'x');
    EXPECT_EQ(run_process(closing).exit_status, 5);
}

// Input written piece by piece as it is made: all of it arrives in order, and a program
// that stops reading ends the feeding early instead of leaving it waiting.
TEST(ChildProcess, FeedsStandardInputPieceByPieceAndStopsWhenTheProgramStopsReading) {
    constexpr int PIECES = 64;
    const std::string piece(256 << 10, 'x');
    int fed = 0;
    const auto feed = [&](const std::function<void(std::string_view)>& write) {
        // The counter goes up only after write returns, and the loop has no other early exit than
        // an exception, so a final count below 64 means that write threw.
        for (fed = 0; fed < PIECES; ++fed) write(piece);
    };
    ProcessRequest counting = shell("wc -c");
    counting.feed = feed;
    EXPECT_EQ(run_process(counting).output, std::to_string(PIECES * piece.size()) + "\n");
    EXPECT_EQ(fed, PIECES);

    ProcessRequest closing = shell("exec 0<&-; sleep 1; exit 5");
    closing.feed = feed;
    EXPECT_EQ(run_process(closing).exit_status, 5);
    EXPECT_LT(fed, PIECES);
}

TEST(ChildProcess, EndsAProgramStillRunningAtItsLimit) {
    TempDir dir;
    // exec keeps the shell's pid for sleep, so the pid in the file is that of the program to be
    // ended.
    ProcessRequest request = shell("echo $$ > '" + (dir / "pid").string() + "'; exec sleep 60");
    request.limit = 300ms;
    try {
        run_process(request);
        FAIL() << "no time-out";
    } catch (const ChildProcessError& e) {
        EXPECT_TRUE(e.timed_out());
        EXPECT_EQ(e.exit_status(), -1);
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos);
    }
    const pid_t pid = std::stoi(testing::read_file(dir / "pid"));
    EXPECT_NE(::kill(pid, 0), 0) << "the program is still running";
}

TEST(ChildProcess, AProgramThatCannotStartIsAnOsFailure) {
    ProcessRequest request;
    request.program = "/nonexistent/zantrel-tool";
    EXPECT_THROW(run_process(request), OsError);
}

TEST(ChildProcess, RunsOnAThreadThatQtDidNotStart) {
    // Paste runs on the server's handler threads, which have no event loop.
    int status = -100;
    std::thread worker([&] { status = run_process(shell("exit 4", false)).exit_status; });
    // The join comes before status is read; -100 would mean that the thread stored nothing.
    worker.join();
    EXPECT_EQ(status, 4);
}

}  // namespace
}  // namespace zantrel
