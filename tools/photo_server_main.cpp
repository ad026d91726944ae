// zantrel-photo-server: runs the photo server alone, without window or tray.
//
//   zantrel-photo-server --port N --folder DIR --token TOKEN [--host 127.0.0.1] [--web DIR]
//                        [--body-timeout-ms N] [--header-timeout-ms N] [--paste]
//
// Prints "PORT <n>" once listening (useful with --port 0), then serves until SIGTERM or
// SIGINT, or until its standard input reaches its end, so that it goes away with a parent
// that holds the other end of a pipe. Run it with stdin open (a pipe or a terminal):
// started with stdin from /dev/null it stops at once.

#include <QCoreApplication>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/failures.hpp"
#include "base/thread_annotations.hpp"
#include "receiver/open_file_limit.hpp"
#include "receiver/photo_server.hpp"
#include "receiver/photo_store.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#include <csignal>
#endif

namespace {

struct Options {
    std::string host = "127.0.0.1";
    std::optional<unsigned long> port;
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> token;
    std::optional<std::filesystem::path> web;
    std::optional<unsigned long> body_timeout_ms;
    std::optional<unsigned long> header_timeout_ms;
    bool paste = false;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "zantrel-photo-server: " << problem << "\n"
              << "usage: zantrel-photo-server --port N --folder DIR --token TOKEN"
                 " [--host 127.0.0.1] [--web DIR] [--body-timeout-ms N]"
                 " [--header-timeout-ms N] [--paste]\n";
    std::exit(2);
}

unsigned long number(std::string_view flag, std::string_view text, unsigned long max) {
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > max)
        usage(std::string(flag) + " needs a number up to " + std::to_string(max));
    return value;
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--paste") {
            o.paste = true;
            continue;
        }
        if (i + 1 >= argc) usage("missing value for " + std::string(flag));
        std::string_view value = argv[++i];
        if (flag == "--port") {
            o.port = number(flag, value, 65535);
        } else if (flag == "--folder") {
            o.folder = std::filesystem::path(value);
        } else if (flag == "--token") {
            o.token = std::string(value);
        } else if (flag == "--host") {
            o.host = value;
        } else if (flag == "--web") {
            o.web = std::filesystem::path(value);
        } else if (flag == "--body-timeout-ms") {
            o.body_timeout_ms = number(flag, value, 86'400'000);
        } else if (flag == "--header-timeout-ms") {
            o.header_timeout_ms = number(flag, value, 86'400'000);
        } else {
            usage("unknown option " + std::string(flag));
        }
    }
    if (!o.port || !o.folder || !o.token) usage("--port, --folder and --token are required");
    return o;
}

// Set once a stop is asked for, by a signal, the console or the end of stdin.
zantrel::Mutex stop_mutex;
std::condition_variable_any stop_cv;
bool stop_requested GUARDED_BY(stop_mutex) = false;

void request_stop() {
    zantrel::MutexLock lock(stop_mutex);
    stop_requested = true;
    stop_cv.notify_all();
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD) {
    request_stop();
    return TRUE;
}
#endif

void watch_for_stop() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    // The signals are blocked in every thread and taken here by sigwait, outside any
    // signal handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::thread([stop_signals] {
        int taken = 0;
        sigwait(&stop_signals, &taken);
        request_stop();
    }).detach();
#endif
    std::thread([] {
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
        request_stop();
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    zantrel::raise_open_file_limit();
#ifndef _WIN32
    // Headless: image plugins need an application object but no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    QCoreApplication app(argc, argv);
    zantrel::init_receiver();
    watch_for_stop();  // before any other thread starts, so they all block the stop_signals

    const bool paste = options.paste;
    std::optional<zantrel::PhotoServer> server;
    try {
        server.emplace(options.host, static_cast<std::uint16_t>(*options.port), *options.folder,
                       *options.token, [paste](const std::filesystem::path&) {
                           // Pasting is not wired into this tool yet: a photo is never pasted.
                           return paste && false;
                       });
    } catch (const zantrel::OsError& e) {
        std::cerr << "zantrel-photo-server: cannot listen: " << e.what() << "\n";
        return 1;
    }
    if (options.web) server->set_web_dir(*options.web);
    if (options.body_timeout_ms)
        server->set_body_timeout(std::chrono::milliseconds(*options.body_timeout_ms));
    if (options.header_timeout_ms)
        server->set_header_timeout(std::chrono::milliseconds(*options.header_timeout_ms));

    std::thread loop([&server] { server->serve_forever(); });
    std::printf("PORT %u\n", static_cast<unsigned>(server->port()));
    std::fflush(stdout);

    {
        zantrel::MutexLock lock(stop_mutex);
        while (!stop_requested) stop_cv.wait(stop_mutex);
    }
    server->shutdown();
    server->server_close();
    loop.join();
    server.reset();
    return 0;
}
