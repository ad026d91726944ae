/*
 * Ends the process through std::exit, so atexit handlers and static destructors run.
 */
#include <cstdlib>

#include "desktop/process_end.hpp"

namespace zantrel {

void end_process(int status) {
    std::exit(status);
}

}  // namespace zantrel
