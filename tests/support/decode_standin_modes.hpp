#pragma once

// What the decode helper's stand-ins (tests/platform, tests/windows) share: the ways of
// exceeding each limit. "allocate" takes memory a MiB at a time, touching it, until refused
// (4 GiB at most); "spin" burns CPU for ever; "sleep" waits for ever.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace zantrel::testing {

// The helper's exit status for the mode, or -1 for a mode that isn't one of these.
inline int exceed_limit(const std::string& mode) {
    if (mode == "allocate") {
        std::vector<char*> blocks;
        try {
            for (int i = 0; i < 4096; ++i) {
                char* block = new char[1 << 20];
                std::memset(block, 1, 1 << 20);
                blocks.push_back(block);
            }
        } catch (const std::bad_alloc&) {
            return 2;
        }
        std::printf("allocated\n");
        return 0;
    }
    if (mode == "spin") {
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
    }
    if (mode == "sleep") {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return -1;
}

}  // namespace zantrel::testing
