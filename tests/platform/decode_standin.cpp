// A stand-in for the decode helper that misbehaves as its standard input says, so that the
// launcher's limits can be shown one at a time: "allocate" takes memory until refused,
// "spin" burns CPU, "sleep" waits for ever, "descriptors" lists its open descriptors and
// "environment" its environment, each on a line.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

extern char** environ;

int main() {
    std::string mode;
    std::getline(std::cin, mode);
    if (mode == "allocate") {
        std::vector<char*> blocks;
        try {
            // 4 GiB in all, each MiB touched so that it is really taken.
            for (int i = 0; i < 4096; ++i) {
                char* block = new char[1 << 20];
                std::memset(block, 1, 1 << 20);
                blocks.push_back(block);
            }
        } catch (const std::bad_alloc&) {
            return 2;
        }
        std::cout << "allocated\n";
        return 0;
    }
    if (mode == "spin") {
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
    }
    if (mode == "sleep") {
        for (;;) pause();
    }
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
