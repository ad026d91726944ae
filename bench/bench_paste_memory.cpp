// Peak memory of a paste: a child process does what the running application does when a
// photo arrives with auto-paste on (paste_image on a thread of its own, under a
// QCoreApplication) for an 80-megapixel JPEG with EXIF orientation 6, with stand-ins for
// the clipboard and keystroke tools on PATH (the clipboard one counts the PNG's bytes).
// Its peak resident memory (VmHWM) is printed against the decoded photo plus the final PNG.
//
//   bench_paste_memory [--folder DIR]

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include "bench/bench_support.hpp"
#include "bench/photo_data.hpp"
#include "desktop/platform/paste.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zantrel::bench;

constexpr int WIDTH = 10000, HEIGHT = 8000;  // 80,000,000 pixels, the most accepted

// The photo, stored sideways with orientation 6; made once and kept in `folder`.
fs::path make_photo(const fs::path& folder) {
    const fs::path path = folder / "paste-80mp-orientation6.jpg";
    if (fs::exists(path)) return path;
    fs::create_directories(folder);
    QByteArray jpeg = encoded(grainy_picture(WIDTH, HEIGHT), "jpg", 90);
    const QByteArray exif(
        "\xFF\xE1\x00\x22"
        "Exif\0\0"
        "II*\0\x08\0\0\0"
        "\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
        36);
    jpeg.insert(2, exif);
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(jpeg);
    return path;
}

void write_program(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

// In the child: the paste, then "peak-before peak-after pasted".
int child(int argc, char** argv, const char* photo) {
    QCoreApplication app(argc, argv);
    const auto before = peak_rss(::getpid());
    bool pasted = false;
    std::thread handler([&] { pasted = zantrel::paste_image(photo).pasted(); });
    handler.join();
    std::printf("%llu %llu %d\n", static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(peak_rss(::getpid())), pasted ? 1 : 0);
    return 0;
}

double mib(double bytes) {
    return bytes / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return child(argc, argv, argv[2]);
    fs::path folder = ZANTREL_BENCH_FOLDER;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--folder") folder = argv[i + 1];
    const fs::path photo = make_photo(folder);
    if (photo.empty()) {
        std::fprintf(stderr, "can't write the photo in %s\n", folder.c_str());
        return 1;
    }
    TempDir tools(fs::temp_directory_path().string(), "zantrel-bench-tools-");
    const std::string count = tools.path() + "/png-bytes";
    write_program(tools.path() + "/xclip", "exec wc -c > '" + count + "'");
    write_program(tools.path() + "/xdotool", "exit 0");

    Child run({fs::read_symlink("/proc/self/exe").string(), "--child", photo.string()},
              {{"PATH", tools.path() + ":" + std::getenv("PATH")}, {"XDG_SESSION_TYPE", "x11"}},
              true);
    unsigned long long before = 0, peak = 0;
    int pasted = 0;
    if (std::sscanf(run.read_line().c_str(), "%llu %llu %d", &before, &peak, &pasted) != 3 ||
        !pasted) {
        std::fprintf(stderr, "the paste failed\n");
        return 1;
    }
    run.stop();
    unsigned long long png = 0;
    std::ifstream(count) >> png;
    const double decoded = 4.0 * WIDTH * HEIGHT;  // Qt's 32-bit RGB
    std::printf("Paste of an 80-megapixel JPEG with EXIF orientation 6 (%dx%d stored)\n", WIDTH,
                HEIGHT);
    std::printf("  decoded photo %8.1f MiB\n  final PNG     %8.1f MiB\n", mib(decoded), mib(png));
    std::printf(
        "  peak resident memory of the pasting process %8.1f MiB (%.1f MiB before the "
        "paste)\n",
        mib(peak), mib(before));
    std::printf("  ratio to decoded photo + final PNG: %.3f\n", peak / (decoded + png));
    return 0;
}
