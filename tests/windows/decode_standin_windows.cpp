// A stand-in for the decode helper on Windows that misbehaves as its photo file says, so that
// the job object's limits can be shown one at a time: "allocate" takes memory until refused,
// "spin" burns CPU, "sleep" waits for ever, "job" prints the limits of the job it runs in, and
// "handles" tries the handles it would hold if it had inherited the application's.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/decode_standin_modes.hpp"

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 3 || std::wstring(argv[argc - 2]) != L"--file") return 64;
    std::string mode;
    std::getline(std::ifstream(argv[argc - 1]), mode);
    if (const int status = zantrel::testing::exceed_limit(mode); status >= 0) return status;
    if (mode == "job") {
        BOOL in_job = FALSE;
        IsProcessInJob(GetCurrentProcess(), nullptr, &in_job);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits, nullptr))
            return 1;
        std::printf("in_job %d\nflags %lu\nmemory %llu\ncpu %lld\nprocesses %lu\n", in_job,
                    limits.BasicLimitInformation.LimitFlags,
                    static_cast<unsigned long long>(limits.ProcessMemoryLimit),
                    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart,
                    limits.BasicLimitInformation.ActiveProcessLimit);
        return 0;
    }
    if (mode.rfind("handle ", 0) == 0) {
        // The handle value the parent had open: usable here only if it was inherited.
        const auto value = static_cast<std::uintptr_t>(std::stoull(mode.substr(7)));
        DWORD flags = 0;
        std::printf("%s\n", GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)
                                ? "inherited"
                                : "absent");
        return 0;
    }
    return 1;
}
