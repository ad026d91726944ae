#pragma once

namespace zantrel {

// Raises the soft limit on open files towards the hard limit, up to a sensible number. Every
// connection holds a descriptor; with the usual soft limit of 1,024 (256 on macOS) a flood of
// idle connections used them all, and an upload then waited until the idle ones timed out.
// A limit that can't be raised stays as it is. Called once at start-up; a no-op on Windows,
// where sockets are not counted against such a limit.
void raise_open_file_limit();

}  // namespace zantrel
