// The decode helper on Linux and macOS: a QProcess whose child sets its limits, marks every
// inherited descriptor but its three standard ones to close, and then runs the helper.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
#ifdef __linux__
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/failures.hpp"
#include "base/sanitizers.hpp"
#include "desktop/platform/decode_helper.hpp"

namespace zantrel {

namespace {

// The sanitizers' shadow memory is more than a memory limit admits; their builds run the
// helper without one.
constexpr bool MEMORY_LIMIT_ENFORCED = !SANITIZED_BUILD;

#ifdef __linux__
// Linux counts the heap and every private writable mapping in RLIMIT_DATA, the memory a
// photo can make the decoders take, and not the address space that libraries and thread
// stacks reserve without using.
constexpr int MEMORY_RESOURCE = RLIMIT_DATA;
#else
constexpr int MEMORY_RESOURCE = RLIMIT_AS;
#endif

// The stack of each of the helper's threads, its first one too: Windows gives threads 1 MiB.
constexpr rlim_t HELPER_STACK_BYTES = rlim_t{2} << 20;

// What the helper keeps of the environment: where its libraries are, and the sanitizers'
// options in their builds. Nothing of the user's session or the application's settings.
constexpr const char* KEPT_VARIABLES[] = {"LD_LIBRARY_PATH", "DYLD_LIBRARY_PATH", "ASAN_OPTIONS",
                                          "UBSAN_OPTIONS",   "TSAN_OPTIONS",      "LSAN_OPTIONS"};

QProcessEnvironment bare_environment() {
    const QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment kept;
    for (const char* name : KEPT_VARIABLES)
        if (all.contains(QString::fromLatin1(name)))
            kept.insert(QString::fromLatin1(name), all.value(QString::fromLatin1(name)));
#ifdef __linux__
    // A new process touches every page of a photo's pixels and of the decoders' buffers for
    // the first time, and that fault for each 4 KiB page cost a third of a 12-MP JPEG's
    // decoding. With the allocator asking for huge pages, where the system lets a program ask,
    // it is one fault per 2 MiB.
    kept.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
#endif
    return kept;
}

// In the child between fork and exec: async-signal-safe calls only.
void limit_child(const DecodeLimits& limits) {
    if (MEMORY_LIMIT_ENFORCED) {
        const rlimit memory{static_cast<rlim_t>(limits.memory_bytes),
                            static_cast<rlim_t>(limits.memory_bytes)};
        setrlimit(MEMORY_RESOURCE, &memory);
    }
    // SIGXCPU at the soft limit ends the helper; the hard one a second later is for a
    // helper that would catch it.
    const auto cpu = static_cast<rlim_t>(limits.cpu.count());
    const rlimit cpu_limit{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpu_limit);
    // Every thread's stack is reserved in full and counts against the memory limit (so the
    // sanitizer builds, without that limit, keep their larger frames' usual stacks); the
    // decoders need little, and with the systems' usual 8 MiB the pools of a many-core machine
    // would take a good part of the limit before the photo had any.
    if (MEMORY_LIMIT_ENFORCED) {
        const rlimit stack{HELPER_STACK_BYTES, HELPER_STACK_BYTES};
        setrlimit(RLIMIT_STACK, &stack);
    }
    // A crash leaves no core file holding a photo's pixels.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
#ifdef __linux__
    // Ended with the thread that waits for it, also when the application itself dies.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Every descriptor above the standard three closes at exec: Qt's own pipe that reports a
    // failed exec still works, and nothing else of the application reaches the helper.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (most > 0 ? std::min(most, 65536L) : 1024L); ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

DecodeFailed timed_out_error() {
    return DecodeFailed(DecodeFailed::Why::timed_out, "the decode helper ran out of time");
}

}  // namespace

std::filesystem::path decode_helper_program() {
    std::error_code ec;
#ifdef __APPLE__
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> name(size + 1);
    if (_NSGetExecutablePath(name.data(), &size) != 0) return {};
    const std::filesystem::path program = std::filesystem::canonical(name.data(), ec);
#else
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    return ec ? std::filesystem::path() : decode_helper_beside(program.parent_path());
}

bool decode_memory_limit_enforced() {
    return MEMORY_LIMIT_ENFORCED;
}

struct DecodeHelper::System {
    QProcess process;
    QDeadlineTimer deadline;

    void end() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(-1);
    }
    int remaining_ms() const {
        return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
    }
};

DecodeHelper::DecodeHelper(const DecodeRequest& request) : system_(std::make_unique<System>()) {
    const std::filesystem::path program =
        request.program.empty() ? decode_helper_program() : request.program;
    // Opened here so that the helper needs no access to the photo's folder.
    const int photo = ::open(request.photo.c_str(), O_RDONLY | O_CLOEXEC);
    if (photo < 0) throw os_error_from_errno(errno);
    ::close(photo);
    QProcess& process = system_->process;
    process.setProgram(QString::fromStdString(program.string()));
    QStringList args;
    for (const std::string& arg : decode_helper_args(request)) args << QString::fromStdString(arg);
    process.setArguments(args);
    process.setStandardInputFile(QString::fromStdString(request.photo.string()));
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessEnvironment(bare_environment());
    const DecodeLimits limits = request.limits;
    process.setChildProcessModifier([limits] { limit_child(limits); });
    system_->deadline = QDeadlineTimer(request.limits.wall.count());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw DecodeFailed(DecodeFailed::Why::not_started,
                           program.string() + ": " + process.errorString().toStdString());
}

DecodeHelper::~DecodeHelper() {
    system_->end();
}

std::size_t DecodeHelper::read_some(char* out, std::size_t size) {
    QProcess& process = system_->process;
    for (;;) {
        const qint64 got = process.read(out, static_cast<qint64>(size));
        if (got > 0) return static_cast<std::size_t>(got);
        if (process.state() == QProcess::NotRunning) return 0;
        if (system_->deadline.hasExpired()) {
            system_->end();
            throw timed_out_error();
        }
        // Output closed while the helper still runs: wait for its end, not for output.
        if (!process.waitForReadyRead(system_->remaining_ms()) &&
            process.state() == QProcess::Running)
            process.waitForFinished(std::min(system_->remaining_ms(), 100));
    }
}

void DecodeHelper::finish() {
    QProcess& process = system_->process;
    if (process.state() != QProcess::NotRunning &&
        !process.waitForFinished(system_->remaining_ms()) &&
        process.state() != QProcess::NotRunning) {
        system_->end();
        throw timed_out_error();
    }
    if (process.exitStatus() == QProcess::CrashExit)
        throw DecodeFailed(DecodeFailed::Why::ended, "the decode helper was ended");
    if (process.exitCode() != 0)
        throw DecodeFailed(DecodeFailed::Why::unreadable, "the decode helper failed with status " +
                                                              std::to_string(process.exitCode()));
    if (process.bytesAvailable() > 0)
        throw DecodeFailed(DecodeFailed::Why::bad_output, "the decode helper wrote too much");
}

}  // namespace zantrel
