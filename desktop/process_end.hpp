#pragma once

namespace zantrel {

// Ends the process with `status` once the program has closed everything of its own. On
// Windows the system's own end of a process follows, without the libraries' clean-up:
// under Wine that clean-up (COM's, at the DLL detach) sometimes never returned, leaving a
// quit program running; there is nothing left for it to do. Elsewhere the usual exit.
[[noreturn]] void end_process(int status);

}  // namespace zantrel
