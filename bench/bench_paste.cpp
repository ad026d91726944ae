// The paste pipeline (open, orient, convert, encode) for a 12-megapixel JPEG, in this process
// and through the decode helper as the application runs it (with a run that shows what the
// helper's start costs), beside decoding that JPEG alone in the same run: the clipboard PNG
// with each deflate library built in, the Windows bitmap, and for size Qt's own PNG writer at
// zlib's default level 6 with libpng's adaptive filters (quality -1). When our HEIF plugin
// loads, the same for a 12-megapixel HEIC. At the end every case is printed as a ratio to
// decoding its photo alone, in wall time and in processor time of this process's threads (a
// helper's own time is not in it), with the sizes and their ratio to Qt's level 6.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <QCoreApplication>

#include "bench/photo_data.hpp"
#include "desktop/platform/decode_helper.hpp"
#include "imaging/clipboard_png.hpp"
#include "imaging/png_writer.hpp"
#include "receiver/photo_store.hpp"

namespace {

namespace fs = std::filesystem;

// A photo-like 4000 x 3000 picture: smooth gradients with fine grain, stored sideways with an
// EXIF orientation of 6 so that the pipeline has to turn it.
fs::path make_photo() {
    const fs::path path = fs::temp_directory_path() / "zantrel-bench-paste.jpg";
    if (fs::exists(path)) return path;
    QImage image(4000, 3000, QImage::Format_RGB32);
    unsigned noise = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) % 17) - 8;
            const double wave = std::sin(x / 180.0) * std::cos(y / 140.0);
            line[x] = qRgb(qBound(0, 120 + int(80 * wave) + grain, 255),
                           qBound(0, 90 + x * 100 / 4000 + grain, 255),
                           qBound(0, 60 + y * 120 / 3000 + grain, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 90);
    const QByteArray exif = QByteArray(
                                "\xFF\xE1\x00\x22"
                                "Exif\0\0"
                                "II*\0\x08\0\0\0",
                                18) +
                            QByteArray("\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 18);
    jpeg.insert(2, exif);
    QFile file(QString::fromStdString(path.string()));
    file.open(QIODevice::WriteOnly);
    file.write(jpeg);
    return path;
}

std::map<std::string, std::size_t> encoded_sizes;

void decode(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        QImageReader reader(QString::fromStdString(path.string()));
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void decode_only(benchmark::State& state) {
    decode(state, make_photo());
}

void pipeline_png(benchmark::State& state) {
    const fs::path path = make_photo();
    const int quality = static_cast<int>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        const QImage image = zantrel::open_upright_rgb(path);
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(quality);
        writer.write(image);
        size = static_cast<std::size_t>(data.size());
    }
    encoded_sizes["pipeline_png/" + std::to_string(quality)] = size;
}

const char* library_name(zantrel::DeflateLibrary library) {
    return library == zantrel::DeflateLibrary::isal ? "isal" : "zlib";
}

// What a paste does on Linux and macOS, with the deflate library of the case.
std::size_t clipboard_png_of(const fs::path& path, zantrel::DeflateLibrary library) {
    const zantrel::StoredPhoto photo = zantrel::read_stored_photo(path);
    return zantrel::png_rgb(photo.image, photo.turn, {library, 0}).size();
}

void pipeline_clipboard_png(benchmark::State& state, const fs::path& path,
                            zantrel::DeflateLibrary library, const std::string& name) {
    std::size_t size = 0;
    for (auto _ : state) size = clipboard_png_of(path, library);
    encoded_sizes[name] = size;
}

// The JPEG's picture, upright, as a HEIC of the kind phones store; made once.
fs::path make_heic() {
    const fs::path path = fs::temp_directory_path() / "zantrel-bench-paste-tiles.heic";
    if (fs::exists(path)) return path;
    const QImage picture = zantrel::open_upright_rgb(make_photo());
    const std::string heic = zantrel::bench::heic_of(picture, 60);
    QFile file(QString::fromStdString(path.string()));
    if (heic.empty() || !file.open(QIODevice::WriteOnly)) return {};
    file.write(heic.data(), static_cast<qint64>(heic.size()));
    return path;
}

void decode_only_heic(benchmark::State& state) {
    decode(state, make_heic());
}

// What a paste does on Windows: the bitmap written turned into one block.
void pipeline_dib(benchmark::State& state) {
    const fs::path path = make_photo();
    std::size_t size = 0;
    for (auto _ : state) {
        const zantrel::StoredPhoto photo = zantrel::read_stored_photo(path);
        std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[zantrel::dib_size(photo)]);
        zantrel::write_dib(photo, block.get());
        benchmark::DoNotOptimize(block.get());
        size = zantrel::dib_size(photo);
    }
    encoded_sizes["pipeline_dib"] = size;
}

// The whole paste as the application makes it: the decode helper started, the photo decoded,
// turned and encoded there, its output read here piece by piece as the clipboard tool would
// be fed. Processor time is this process's alone; the helper's is not in it.
std::size_t helper_output(const fs::path& path, zantrel::DecodeOutput output, int side = 0) {
    zantrel::DecodeHelper helper(zantrel::DecodeRequest::of(path, output, side));
    std::size_t size = 0;
    static char piece[1 << 16];
    while (const std::size_t got = helper.read_some(piece, sizeof piece)) size += got;
    helper.finish();
    return size;
}

void helper_case(benchmark::State& state, const fs::path& path, zantrel::DecodeOutput output,
                 const std::string& name, int side = 0) {
    std::size_t size = 0;
    for (auto _ : state) size = helper_output(path, output, side);
    encoded_sizes[name] = size;
}

// What starting the helper costs: a run on a one-pixel photo, whose decoding is nothing.
fs::path make_pixel() {
    const fs::path path = fs::temp_directory_path() / "zantrel-bench-pixel.png";
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::gray);
    pixel.save(QString::fromStdString(path.string()), "png");
    return path;
}

// Keeps each case's processor time per iteration, of all the process's threads (steadier
// than wall time on a shared machine; the HEIF decoder works on several threads), while
// printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            wall[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, wall;
};

}  // namespace

BENCHMARK(decode_only)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(pipeline_png)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();
BENCHMARK(pipeline_dib)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

std::string case_name(const std::string& name) {
    return name.substr(0, name.find("/min_time"));
}

void print_ratios(const RatioReporter& reporter, const std::string& base_name, bool heic) {
    const auto& times = reporter.times;
    auto base = times.begin();
    while (base != times.end() && base->first.rfind(base_name, 0) != 0) ++base;
    if (base == times.end()) return;
    const double base_wall = reporter.wall.at(base->first);
    const auto reference = encoded_sizes.find("pipeline_png/-1");
    std::printf(
        "\nAgainst decoding the %s alone (%.1f ms wall, %.1f ms processor time), on %u "
        "cores:\n",
        heic ? "HEIC" : "JPEG", base_wall, base->second, std::thread::hardware_concurrency());
    std::printf("  %-44s %8s %8s %9s %9s\n", "case", "wall", "cpu", "MB", "size/Qt6");
    for (const auto& [name, time] : times) {
        if ((name.find("heic") != std::string::npos) != heic) continue;
        const auto size = encoded_sizes.find(case_name(name));
        std::printf("  %-44s %7.2fx %7.2fx", case_name(name).c_str(),
                    reporter.wall.at(name) / base_wall, time / base->second);
        if (size != encoded_sizes.end()) {
            std::printf(" %9.2f", size->second / 1e6);
            if (reference != encoded_sizes.end() && name.find("clipboard") != std::string::npos)
                std::printf(" %8.3fx", double(size->second) / double(reference->second));
        }
        std::printf("\n");
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const auto library : zantrel::deflate_libraries()) {
        const std::string name = std::string("pipeline_clipboard_png/") + library_name(library);
        benchmark::RegisterBenchmark(name.c_str(),
                                     [library, name](benchmark::State& state) {
                                         pipeline_clipboard_png(state, make_photo(), library, name);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->MeasureProcessCPUTime();
    }
    const auto add_helper_case = [](const std::string& name, const fs::path& path,
                                    zantrel::DecodeOutput output, int side = 0) {
        benchmark::RegisterBenchmark(
            name.c_str(),
            [=](benchmark::State& state) { helper_case(state, path, output, name, side); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    };
    add_helper_case("helper_clipboard_png", make_photo(), zantrel::DecodeOutput::clipboard_png);
    add_helper_case("helper_clipboard_dib", make_photo(), zantrel::DecodeOutput::clipboard_dib);
    add_helper_case("helper_start", make_pixel(), zantrel::DecodeOutput::thumbnail, 72);
    if (zantrel::init_receiver(ZANTREL_PLUGIN_ROOT) && !make_heic().empty()) {
        add_helper_case("helper_clipboard_png_heic", make_heic(),
                        zantrel::DecodeOutput::clipboard_png);
        benchmark::RegisterBenchmark("decode_only_heic", decode_only_heic)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(
            "pipeline_clipboard_png_heic",
            [](benchmark::State& state) {
                pipeline_clipboard_png(state, make_heic(), zantrel::deflate_libraries().front(),
                                       "pipeline_clipboard_png_heic");
            })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->MeasureProcessCPUTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter, "decode_only/", false);
    print_ratios(reporter, "decode_only_heic", true);
    benchmark::Shutdown();
    return 0;
}
