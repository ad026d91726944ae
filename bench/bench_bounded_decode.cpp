// What an accepted photo can cost the desktop side: each case is checked as an upload is,
// then, if accepted, pasted (decoded, converted and written as the clipboard's PNG) and made
// into a thumbnail, in a process of its own so that its peak memory is its own. Every case is
// printed as a ratio to a plain photo of the same pixel count in the same run (for the HEIC
// rows, the plain HEIC they were built from); a refused case costs only its check. Each file is
// made beforehand by a process of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/heic_files.hpp"
#include "bench/photo_data.hpp"
#include "imaging/clipboard_png.hpp"
#include "imaging/png_writer.hpp"
#include "imaging/thumbnail.hpp"
#include "receiver/photo_store.hpp"

namespace {

using Clock = std::chrono::steady_clock;

QByteArray write(const QImage& image, const char* format, bool progressive = false) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return out;
}

// `count` empty refinement scans of the first component before the end marker: each is a pass
// over the whole image for the decoder.
QByteArray with_empty_scans(QByteArray jpeg, int count) {
    QByteArray scans;
    for (int i = 0; i < count; ++i) scans.append("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    jpeg.insert(jpeg.size() - 2, scans);
    return jpeg;
}

QImage grey_wide(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = qRgb(x & 255, (x >> 8) & 255, y * 40);
    }
    return image;
}

QByteArray bytes(const std::string& data) {
    return QByteArray::fromStdString(data);
}

// HEICs as phones write them, and hostile ones built from the same coded tiles.
using zantrel::bench::HeicLayout;
using zantrel::bench::HevcPicture;

std::vector<HevcPicture> tiles_of(const QImage& image, int side) {
    std::vector<HevcPicture> tiles;
    for (int y = 0; y < image.height(); y += side)
        for (int x = 0; x < image.width(); x += side)
            tiles.push_back(zantrel::bench::hevc_picture(image.copy(x, y, side, side), 60));
    return tiles;
}

HeicLayout layout(int rows, int columns, int side) {
    HeicLayout out;
    out.rows = rows;
    out.columns = columns;
    out.width = columns * side;
    out.height = rows * side;
    return out;
}

QByteArray heic_grid(int rows, int columns, int side, int hidden_items = 0) {
    HeicLayout grid = layout(rows, columns, side);
    grid.hidden_items = hidden_items;
    return bytes(zantrel::bench::heic_file(
        tiles_of(zantrel::bench::grainy_picture(columns * side, rows * side), side), grid));
}

// One 64 x 64 tile in every place of a `places` x `places` grid.
QByteArray heic_one_tile(int places) {
    HeicLayout grid = layout(places, places, 64);
    grid.one_tile = true;
    return bytes(zantrel::bench::heic_file(
        {zantrel::bench::hevc_picture(zantrel::bench::grainy_picture(64, 64), 60)}, grid));
}

// An 8 x 8 grid of 64 x 64 tiles, each coded at `coded` x `coded` as one flat colour, which
// takes the encoder a few hundred bytes.
QByteArray heic_tiles_coded_at(int coded) {
    HeicLayout grid = layout(8, 8, 64);
    grid.tile_declared = 64;
    QImage flat(coded, coded, QImage::Format_RGB32);
    flat.fill(qRgb(90, 140, 200));
    const HevcPicture tile = zantrel::bench::hevc_picture(flat, 60);
    return bytes(zantrel::bench::heic_file(std::vector<HevcPicture>(64, tile), grid));
}

// One picture of `side` x `side`, cropped by a 'clap' to 16 x 16 when `cropped`.
QByteArray heic_picture(int side, bool cropped) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const std::string clap_body =
        be32(16) + be32(1) + be32(16) + be32(1) + be32(0) + be32(1) + be32(0) + be32(1);
    const std::string clap = be32(8 + clap_body.size()) + "clap" + clap_body;
    return bytes(zantrel::bench::heic_file(
        {zantrel::bench::hevc_picture(zantrel::bench::grainy_picture(side, side), 60)},
        std::nullopt, cropped ? clap : std::string()));
}

struct Case {
    const char* name;
    const char* baseline;  // the plain photo of the same pixel count; null for a baseline
    std::function<QByteArray()> make;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"progressive JPEG 2400x1600", nullptr,
         [] { return write(zantrel::bench::grainy_picture(2400, 1600), "jpeg", true); }},
        {"  + 90 empty scans (accepted)", "progressive JPEG 2400x1600",
         [] {
             return with_empty_scans(
                 write(zantrel::bench::grainy_picture(2400, 1600), "jpeg", true), 90);
         }},
        {"  + 10000 empty scans (refused)", "progressive JPEG 2400x1600",
         [] {
             return with_empty_scans(
                 write(zantrel::bench::grainy_picture(2400, 1600), "jpeg", true), 10000);
         }},
        {"PNG 2000x2000", nullptr, [] { return write(grey_wide(2000, 2000), "png"); }},
        {"  thin PNG 4x1000000", "PNG 2000x2000",
         [] { return write(grey_wide(4, 1000000), "png"); }},
        {"  wide PNG 1000000x4", "PNG 2000x2000",
         [] { return write(grey_wide(1000000, 4), "png"); }},
        {"TIFF 2000x2000", nullptr, [] { return write(grey_wide(2000, 2000), "tiff"); }},
        {"  wide TIFF 4000000x1", "TIFF 2000x2000",
         [] { return write(grey_wide(4000000, 1), "tiff"); }},
        {"HEIC 2048x1536, 512x512 tiles", nullptr, [] { return heic_grid(3, 4, 512); }},
        {"  + 19970 hidden items (refused)", "HEIC 2048x1536, 512x512 tiles",
         [] { return heic_grid(3, 4, 512, 19970); }},
        {"  1 tile in 2304 places (refused)", "HEIC 2048x1536, 512x512 tiles",
         [] { return heic_one_tile(48); }},
        {"HEIC 512x512, 64x64 tiles", nullptr, [] { return heic_grid(8, 8, 64); }},
        {"  tiles coded at 2048x2048 (refused)", "HEIC 512x512, 64x64 tiles",
         [] { return heic_tiles_coded_at(2048); }},
        {"HEIC 4096x4096", nullptr, [] { return heic_picture(4096, false); }},
        {"  clap 16x16, counted as 4096x4096", "HEIC 4096x4096",
         [] { return heic_picture(4096, true); }},
    };
    return all;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::filesystem::path case_path(std::size_t index, const std::string& folder) {
    return std::filesystem::path(folder) / ("case-" + std::to_string(index));
}

// In a child of its own, so that the encoders' memory isn't the measured child's: makes one
// case's file.
int make_case(std::size_t index, const std::string& folder) {
    const QByteArray data = cases()[index].make();
    std::ofstream(case_path(index, folder), std::ios::binary).write(data.constData(), data.size());
    return 0;
}

// In the child: check, paste and thumbnail one case; prints "accepted paste_ms thumb_ms".
int run_case(std::size_t index, const std::string& folder) {
    const auto path = case_path(index, folder);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QByteArray data = QByteArray::fromStdString(text);
    const auto start = Clock::now();
    try {
        zantrel::check_photo(
            std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    } catch (const std::exception&) {
        std::printf("0 %.1f 0\n", ms_since(start));
        return 0;
    }
    const auto paste = Clock::now();
    const zantrel::StoredPhoto photo = zantrel::read_stored_photo(path);
    const std::string png = zantrel::png_rgb(photo.image, photo.turn);
    const double paste_ms = ms_since(paste);
    const auto thumb = Clock::now();
    const QImage picture = zantrel::make_thumbnail(path, 72);
    std::printf("1 %.1f %.1f\n", paste_ms, ms_since(thumb));
    return png.empty() || picture.isNull() ? 1 : 0;
}

struct Result {
    bool accepted = false;
    double paste_ms = 0, thumb_ms = 0, peak_mb = 0;
};

Result measure(const char* self, std::size_t index, const std::string& folder) {
    const std::string arg = std::to_string(index);
    if (const pid_t maker = fork(); maker == 0) {
        execl(self, self, "--make", arg.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    } else if (maker > 0) {
        waitpid(maker, nullptr, 0);
    }
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(self, self, "--case", arg.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n; (n = read(out[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Result r;
    int accepted = 0;
    std::sscanf(text, "%d %lf %lf", &accepted, &r.paste_ms, &r.thumb_ms);
    r.accepted = accepted != 0;
    r.peak_mb = usage.ru_maxrss / 1024.0;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        QCoreApplication app(argc, argv);
        return make_case(std::stoul(argv[2]), argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0) {
        QCoreApplication app(argc, argv);
        zantrel::init_receiver(ZANTREL_PLUGIN_ROOT);
        return run_case(std::stoul(argv[2]), argv[3]);
    }
    char folder[] = "/tmp/zantrel-bounded-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    std::vector<Result> results;
    std::printf("%-34s %9s %9s %9s %8s %10s %10s\n", "case", "accepted", "paste ms", "thumb ms",
                "peak MB", "time ratio", "mem ratio");
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const Result r = measure(argv[0], i, folder);
        results.push_back(r);
        double time_ratio = 1, memory_ratio = 1;
        if (const char* base = cases()[i].baseline) {
            for (std::size_t b = 0; b < i; ++b) {
                if (std::strcmp(cases()[b].name, base) != 0) continue;
                const double base_ms = results[b].paste_ms + results[b].thumb_ms;
                time_ratio = (r.paste_ms + r.thumb_ms) / base_ms;
                memory_ratio = r.peak_mb / results[b].peak_mb;
            }
        }
        std::printf("%-34s %9s %9.1f %9.1f %8.0f %10.2f %10.2f\n", cases()[i].name,
                    r.accepted ? "yes" : "no", r.paste_ms, r.thumb_ms, r.peak_mb, time_ratio,
                    memory_ratio);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
