// Drawing the logo: the fourfold canvas, its Lanczos reduction and the whole app_icon at
// the sizes the application asks for. The baseline fills a canvas of the same size in one
// call, the least any drawing at that size costs.
#include <benchmark/benchmark.h>

#include <QImage>

#include "imaging/app_icon.hpp"
#include "imaging/lanczos.hpp"

namespace {

void baseline_fill_canvas(benchmark::State& state) {
    const int box = 4 * static_cast<int>(state.range(0));
    for (auto _ : state) {
        QImage canvas(box, box, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void draw_canvas(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(zantrel::icon_canvas(size).constBits());
}

void reduce_canvas(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const QImage canvas = zantrel::icon_canvas(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(zantrel::lanczos_resize(canvas, size, size).constBits());
}

void app_icon(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(zantrel::app_icon(size).constBits());
}

}  // namespace

BENCHMARK(baseline_fill_canvas)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(draw_canvas)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(reduce_canvas)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(app_icon)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond);
