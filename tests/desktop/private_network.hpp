#pragma once

#include <string>

namespace zantrel::testing {

// Moves this process, and so every program it starts afterwards, into a network namespace
// of its own where only the loopback interface is up: the application's fixed port is free
// there whatever else runs on the machine. Root needs no more; anyone else gets a user
// namespace too, keeping their own user and group ids. Call it while the process has only
// one thread. Where the system allows no such namespace, it says why on stderr and the
// process stays where it was.
void enter_private_network();

// Why enter_private_network() left the process in the machine's network; empty when it
// didn't.
const std::string& no_private_network();

}  // namespace zantrel::testing
