#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zantrel::testing {

// A private X server (Xvfb on a free display) with a tray host (trayer) for the length of a
// test program. DISPLAY points at it while it runs. POSIX only.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    pid_t server_ = -1;
    pid_t tray_host_ = -1;
    std::string display_;
};

// The windows that the tray host has embedded, as the X server lists them (hexadecimal ids).
std::vector<std::string> embedded_tray_windows();

// Runs a program to its end with its output discarded; its exit status, or -1.
int run_quietly(const std::vector<std::string>& words);

}  // namespace zantrel::testing
