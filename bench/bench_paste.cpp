// The paste pipeline (open, orient, convert, encode) for a 12-megapixel JPEG, beside decoding
// that JPEG alone in the same run. The PNG cases compare zlib levels, which Qt reaches through
// the writer's quality (100 is level 0, 80 level 1, 50 level 4, 0 level 9); the DIB case is
// the Windows form. When our HEIF plugin loads, the same for a 12-megapixel HEIC. At the end
// every case is printed as a ratio to decoding its photo alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <QCoreApplication>

#include "bench/photo_data.hpp"
#include "desktop/platform/clipboard_image.hpp"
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

void pipeline_clipboard_png(benchmark::State& state) {
    const fs::path path = make_photo();
    std::size_t size = 0;
    for (auto _ : state) size = zantrel::clipboard_png_file(path).size();
    encoded_sizes["pipeline_clipboard_png"] = size;
}

// The JPEG's picture, upright, as a HEIC of the kind phones store; made once.
fs::path make_heic() {
    const fs::path path = fs::temp_directory_path() / "zantrel-bench-paste.heic";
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

void pipeline_clipboard_png_heic(benchmark::State& state) {
    const fs::path path = make_heic();
    std::size_t size = 0;
    for (auto _ : state) size = zantrel::clipboard_png_file(path).size();
    encoded_sizes["pipeline_clipboard_png_heic"] = size;
}

void pipeline_dib(benchmark::State& state) {
    const fs::path path = make_photo();
    std::size_t size = 0;
    for (auto _ : state) size = zantrel::clipboard_dib(zantrel::open_upright_rgb(path)).size();
    encoded_sizes["pipeline_dib"] = size;
}

// Keeps each case's processor time per iteration, of all the process's threads (steadier
// than wall time on a shared machine; the HEIF decoder works on several threads), while
// printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(decode_only)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(pipeline_png)
    ->Arg(100)
    ->Arg(80)
    ->Arg(50)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();
BENCHMARK(pipeline_clipboard_png)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();
BENCHMARK(pipeline_dib)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

void print_ratios(const std::map<std::string, double>& times, const std::string& base_name,
                  bool heic) {
    auto base = times.begin();
    while (base != times.end() && base->first.rfind(base_name, 0) != 0) ++base;
    if (base == times.end()) return;
    std::printf("\nProcessor time against decoding the %s alone (%.1f ms):\n",
                heic ? "HEIC" : "JPEG", base->second);
    for (const auto& [name, time] : times) {
        if ((name.find("heic") != std::string::npos) != heic) continue;
        const auto size = encoded_sizes.find(name.substr(0, name.find("/min_time")));
        std::printf("  %-40s %6.2fx", name.c_str(), time / base->second);
        if (size != encoded_sizes.end()) std::printf("  %6.1f MB", size->second / 1e6);
        std::printf("\n");
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (zantrel::init_receiver(ZANTREL_PLUGIN_ROOT) && !make_heic().empty()) {
        benchmark::RegisterBenchmark("decode_only_heic", decode_only_heic)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("pipeline_clipboard_png_heic", pipeline_clipboard_png_heic)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->MeasureProcessCPUTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter.times, "decode_only/", false);
    print_ratios(reporter.times, "decode_only_heic", true);
    benchmark::Shutdown();
    return 0;
}
