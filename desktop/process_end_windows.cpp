#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/process_end.hpp"

namespace zantrel {

void end_process(int status) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // Not reached; should the call fail, the ordinary exit.
    std::exit(status);
}

}  // namespace zantrel
