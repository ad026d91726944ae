#include <sys/resource.h>

#include <algorithm>

#include "receiver/open_file_limit.hpp"

#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/syslimits.h>
#endif

namespace zantrel {

namespace {

// Far more connections than phones on the local network need at once, and few enough that
// the server's threads stay within reason.
constexpr rlim_t OPEN_FILES_WANTED = 65536;

rlim_t system_cap() {
#if defined(__APPLE__)
    // macOS refuses a soft limit above the kernel's maximum per process.
    int per_process = 0;
    size_t size = sizeof per_process;
    if (sysctlbyname("kern.maxfilesperproc", &per_process, &size, nullptr, 0) == 0 &&
        per_process > 0)
        return static_cast<rlim_t>(per_process);
#endif
    return RLIM_INFINITY;
}

}  // namespace

void raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min({limit.rlim_max, OPEN_FILES_WANTED, system_cap()});
    // A limit that is already higher stays.
    if (limit.rlim_cur >= wanted) return;
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
#if defined(__APPLE__)
    // Older systems take no more than OPEN_MAX.
    raised.rlim_cur = std::min<rlim_t>(wanted, OPEN_MAX);
    if (raised.rlim_cur > limit.rlim_cur) setrlimit(RLIMIT_NOFILE, &raised);
#endif
}

}  // namespace zantrel
