/*
 * Runs a child program synchronously through QProcess and hands back its exit status and, on
 * request, its output. run_process starts the program, supplies its standard input, closes that
 * channel and waits for the end; one deadline, set before the start, covers the feeding and the
 * final wait. A run past it is killed and thrown as ChildProcessError, while a non-zero status is
 * only returned until check_exit_status turns it into an exception.
 */
#include "desktop/platform/process.hpp"

#include <algorithm>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include "base/failures.hpp"

namespace zantrel {

ChildProcessError::ChildProcessError(const std::string& message, int exit_status,
                                     std::string error_output, bool timed_out)
    : std::runtime_error(message),
      exit_status_(exit_status),
      error_output_(std::move(error_output)),
      timed_out_(timed_out) {}

// Nothing is quoted, so an argument with spaces looks like several words; the result suits
// messages, not a shell.
std::string command_line(const ProcessRequest& request) {
    std::string out = request.program;
    for (const auto& arg : request.args) out += ' ' + arg;
    return out;
}

namespace {

// QProcess's wait calls take a negative time as "no limit", so the result is held at 0 or above.
int remaining_ms(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

// Ends a process that overran its limit and waits until it is gone.
void end_process(QProcess& process) {
    process.kill();
    process.waitForFinished(-1);
}

std::string bytes(const QByteArray& data) {
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// 30000 gives "30 seconds", while 1500 isn't a whole number of seconds and gives "1500
// milliseconds".
std::string limit_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " seconds";
    return std::to_string(ms) + " milliseconds";
}

class SystemRunner final : public ProcessRunner {
public:
    ProcessResult run(const ProcessRequest& request) override { return run_process(request); }
};

}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
    QProcess process;
    process.setProcessChannelMode(request.capture ? QProcess::SeparateChannels
                                                  : QProcess::ForwardedChannels);
    QStringList args;
    for (const auto& arg : request.args) args << QString::fromStdString(arg);
    const QDeadlineTimer deadline(request.limit.count());

    process.start(QString::fromStdString(request.program), args);
    if (!process.waitForStarted(-1))
        throw OsError(command_line(request) + ": " + process.errorString().toStdString());

    // Returns the exception for the caller to throw. The process is ended first, so the error
    // output read afterwards holds whatever it wrote up to then.
    const auto timed_out = [&]() -> ChildProcessError {
        end_process(process);
        return ChildProcessError(
            "Command '" + command_line(request) + "' timed out after " + limit_text(request.limit),
            -1, bytes(process.readAllStandardError()), true);
    };

    // Hands `data` to the program and waits until it has taken it all; false when the
    // program no longer reads (its exit status then tells the rest).
    const auto write = [&](std::string_view data) {
        if (data.empty()) return true;
        process.write(data.data(), static_cast<qint64>(data.size()));
        // One wait may pass on only part of the data, hence the loop. A wait that fails because
        // time ran out isn't a write error; the next round then finds the deadline expired and
        // throws.
        while (process.bytesToWrite() > 0) {
            if (process.state() != QProcess::Running) return false;
            if (deadline.hasExpired()) throw timed_out();
            if (!process.waitForBytesWritten(remaining_ms(deadline)) &&
                process.error() == QProcess::WriteError)
                return false;
        }
        return true;
    };
    if (request.feed) {
        try {
            // The exception unwinds the caller's feed function from inside its own loop and is
            // swallowed just below; a time-out passes through to the caller of run_process.
            request.feed([&](std::string_view data) {
                if (!write(data)) throw StandardInputClosed();
            });
        } catch (const StandardInputClosed&) {
        }
    } else {
        write(request.input);
    }
    // A program that reads until end of file would never finish without this.
    process.closeWriteChannel();

    // waitForFinished also returns false for a process that has already ended, so the state
    // decides whether this was a time-out.
    if (!process.waitForFinished(remaining_ms(deadline)) && process.state() != QProcess::NotRunning)
        throw timed_out();

    ProcessResult result;
    // A crash has no exit status of its own; it counts as a failure.
    result.exit_status = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    if (request.capture) {
        result.output = bytes(process.readAllStandardOutput());
        result.error_output = bytes(process.readAllStandardError());
    }
    return result;
}

void check_exit_status(const ProcessRequest& request, const ProcessResult& result) {
    if (result.exit_status == 0) return;
    throw ChildProcessError("Command '" + command_line(request) +
                                "' returned non-zero exit status " +
                                std::to_string(result.exit_status) + ".",
                            result.exit_status, result.error_output);
}

ProcessRunner& system_process_runner() {
    static SystemRunner runner;
    return runner;
}

}  // namespace zantrel
