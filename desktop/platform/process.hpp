#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zantrel {

// A child process that ended with a non-zero exit status, or that was still running at its
// time limit (it has then been ended). The message names the command and what went wrong.
class ChildProcessError : public std::runtime_error {
public:
    ChildProcessError(const std::string& message, int exit_status, std::string error_output,
                      bool timed_out = false);
    // The exit status; -1 after a time-out.
    int exit_status() const noexcept { return exit_status_; }
    // What the process wrote to its standard error, when that was captured (else empty).
    const std::string& error_output() const noexcept { return error_output_; }
    bool timed_out() const noexcept { return timed_out_; }

private:
    int exit_status_;
    std::string error_output_;
    bool timed_out_;
};

// Thrown by the writer of ProcessRequest::feed when the program no longer reads.
class StandardInputClosed : public std::runtime_error {
public:
    StandardInputClosed() : std::runtime_error("the program stopped reading its input") {}
};

// One run of a program. Texts are UTF-8.
struct ProcessRequest {
    std::string program;
    std::vector<std::string> args;
    // Written to the standard input, which is closed after the last byte.
    std::string input;
    // Or, when set, called once the program runs to write its standard input piece by
    // piece through the writer it is given. Each piece is handed to the program before the
    // writer returns, so no more than one piece waits in memory. A program that stops
    // reading makes the writer throw StandardInputClosed, which ends the feeding early; the
    // program's exit status then tells how it went. A time-out thrown from the writer ends
    // the feeding too.
    std::function<void(const std::function<void(std::string_view)>& write)> feed;
    // Capture standard output and standard error; otherwise they stay the application's.
    bool capture = false;
    std::chrono::milliseconds limit{30000};
};

struct ProcessResult {
    int exit_status = 0;
    std::string output;        // captured standard output (raw bytes)
    std::string error_output;  // captured standard error (raw bytes)
};

// The command as one line for messages: the program and its words, separated by spaces.
std::string command_line(const ProcessRequest& request);

// Runs the program to its end on the calling thread (no event loop needed). Throws OsError
// when it can't be started and ChildProcessError (timed_out) when it is still running at
// the limit, after ending it. The exit status is returned, not judged.
ProcessResult run_process(const ProcessRequest& request);

// Throws ChildProcessError when the result's exit status is not 0.
void check_exit_status(const ProcessRequest& request, const ProcessResult& result);

// The seam through which the platform algorithms start programs, so tests can stand in.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const ProcessRequest& request) = 0;
};

// The runner that starts real child processes through run_process.
ProcessRunner& system_process_runner();

}  // namespace zantrel
