#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zantrel {

// One running copy of the program per user. The first start takes a per-user name (a Unix
// socket in the user's runtime folder; a named mutex in the session on Windows); a later
// start finds it taken, asks the running copy to show its window and ends. Built without Qt
// Network, which the Windows toolkit build lacks.
class SingleInstance {
public:
    // The copy that holds the name, or empty when another copy of this user's runs and has
    // been asked to show itself. When the name can't be had for another reason (no runtime
    // folder, a system failure), the program runs as a copy of its own: a non-empty result
    // that never hears of later starts.
    static std::unique_ptr<SingleInstance> claim();

    virtual ~SingleInstance() = default;

    // From now on, `show` runs on the UI thread when a later start hands over, and `quit`
    // when the installer asks every running copy to end before it replaces the program
    // (Windows). Needs the QApplication.
    virtual void listen(std::function<void()> show, std::function<void()> quit) = 0;

protected:
    SingleInstance() = default;
};

// The name a copy of this user's holds: the socket's path on POSIX systems, the mutex's
// name on Windows. Empty when there is none to be had.
std::string instance_name();

}  // namespace zantrel
