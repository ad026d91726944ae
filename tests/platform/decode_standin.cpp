// A stand-in for the decode helper that misbehaves as its standard input says, so that the
// launcher's limits can be shown one at a time: "allocate" takes memory until refused,
// "spin" burns CPU, "sleep" waits for ever, "descriptors" lists its open descriptors and
// "environment" its environment, each on a line.
#include <dirent.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "support/decode_standin_modes.hpp"

extern char** environ;

int main() {
    std::string mode;
    std::getline(std::cin, mode);
    if (const int status = zantrel::testing::exceed_limit(mode); status >= 0) return status;
    if (mode == "descriptors") {
        DIR* dir = opendir("/proc/self/fd");
        if (!dir) return 1;
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || std::stoi(entry->d_name) == own) continue;
            std::cout << entry->d_name << '\n';
        }
        closedir(dir);
        return 0;
    }
    if (mode == "environment") {
        for (char** v = environ; *v; ++v) std::cout << *v << '\n';
        return 0;
    }
    return 1;
}
