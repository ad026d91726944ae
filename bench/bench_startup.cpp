// Start-up: from the start of the process to port 8765 taking connections, for the application
// (offscreen platform, a fresh home directory, with its icon files already written and not)
// and for minimal_qt_window, a Qt Widgets program that only shows one window and listens.
// Cases alternate in every round; the medians and their ratios are printed.
//
// Run as root, the benchmark moves itself into a network namespace of its own with only the
// loopback interface, so that nothing else on the machine can hold port 8765; otherwise it
// checks before every start that the port is free.
//
//   bench_startup [--app PATH] [--minimal PATH] [--rounds N]

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"
#include "lang/lang.hpp"

namespace {

using namespace zantrel::bench;

constexpr std::uint16_t PORT = 8765;
constexpr auto GIVE_UP = std::chrono::seconds(30);

// A network namespace of our own, its loopback interface up. False without the right to.
bool private_network() {
    if (unshare(CLONE_NEWNET) != 0) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) close(fd);
    return up;
}

bool port_free() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(PORT);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return free;
}

std::map<std::string, std::string> environment(const std::string& home) {
    return {{"HOME", home},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"LANG", "C.UTF-8"}};
}

// Milliseconds from just before the process starts to the first accepted connect; negative
// when the port never opened. The process is stopped then, or once every file of `awaited`
// exists (within GIVE_UP).
double time_to_port(const std::vector<std::string>& argv, const std::string& home,
                    const std::vector<std::string>& awaited = {}) {
    while (!port_free()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    Child child(argv, environment(home), true);
    for (;;) {
        const int fd = connect_loopback(PORT);
        if (fd >= 0) {
            const double ms = ms_between(start, Clock::now());
            close(fd);
            for (const std::string& file : awaited)
                while (!std::filesystem::exists(file) && Clock::now() - start < GIVE_UP)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return ms;
        }
        if (Clock::now() - start > GIVE_UP) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string app = ZANTREL_APP;
    std::string minimal = ZANTREL_MINIMAL;
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--app")
            app = argv[i + 1];
        else if (flag == "--minimal")
            minimal = argv[i + 1];
        else if (flag == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const bool isolated = private_network();
    TempDir homes(std::filesystem::temp_directory_path().string(), "zantrel-bench-homes-");

    // A home in which the application has run once: its icon file and settings exist. The
    // icon file is written beside the start-up, so the first run is stopped only once both
    // files are there.
    const std::string used_home = homes.path() + "/used";
    const std::string app_dir = used_home + "/.config/" + std::string(zantrel::APP_ID);
    std::filesystem::create_directories(used_home);
    if (time_to_port({app}, used_home, {app_dir + "/app.ico", app_dir + "/settings.json"}) < 0) {
        std::fprintf(stderr, "the application did not open port %u\n", PORT);
        return 1;
    }

    std::vector<double> fresh, used, bare;
    for (int r = 0; r < rounds; ++r) {
        const std::string fresh_home = homes.path() + "/fresh-" + std::to_string(r);
        const std::string bare_home = homes.path() + "/bare-" + std::to_string(r);
        std::filesystem::create_directories(fresh_home);
        std::filesystem::create_directories(bare_home);
        bare.push_back(time_to_port({minimal}, bare_home));
        fresh.push_back(time_to_port({app}, fresh_home));
        used.push_back(time_to_port({app}, used_home));
    }
    const double base = median(bare), a = median(fresh), b = median(used);
    std::printf("Start-up to port %u accepting, median of %d rounds%s\n", PORT, rounds,
                isolated ? " (private network namespace)" : "");
    std::printf("  minimal Qt window                   %7.1f ms\n", base);
    std::printf("  application, icon files not written %7.1f ms  ratio %.2f\n", a, a / base);
    std::printf("  application, icon files written     %7.1f ms  ratio %.2f\n", b, b / base);
    return 0;
}
