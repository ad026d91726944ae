#!/usr/bin/env bash
# Builds the release preset with the benchmarks and runs them all: validation, paste pipeline,
# upload intake and memory, start-up, icon drawing. Every program prints its figures beside a
# baseline measured in the same run, with the ratios.
#
#   scripts/bench.sh [BUILD_DIR]             (default build/release)
#   scripts/bench.sh --paste [BUILD_DIR]     only the paste and start-up targets: clipboard PNG
#                                            size and pipeline time, peak memory of an
#                                            80-megapixel paste, start-up
#
# Timings on a shared machine are noisy: run it more than once and compare the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
only_paste=0
if [ "${1:-}" = --paste ]; then
    only_paste=1
    shift
fi
build=${1:-build/release}

scripts/install-deps.sh bench
cmake --preset release -B "$build" -DZANTREL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target zantrel zantrel-photo-server bench_validation \
    bench_paste bench_paste_memory bench_intake bench_startup bench_icon bench_bounded_decode

echo "== Machine"
grep -m1 'model name' /proc/cpuinfo | sed 's/.*: /CPU: /'
echo "Cores: $(nproc); memory: $(free -m | awk '/Mem:/ {print $2}') MiB; kernel: $(uname -r)"
echo "Load: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ $only_paste = 0 ]; then
    echo; echo "== Validation (identification + integrity, per format)"
    "$build/bench_validation" --benchmark_min_time=0.5
fi
echo; echo "== Paste pipeline against decoding alone"
"$build/bench_paste"
echo; echo "== Peak memory of a paste"
"$build/bench_paste_memory"
echo; echo "== Hostile photos that pass the checks, against plain ones of the same pixel count"
"$build/bench_bounded_decode"
if [ $only_paste = 0 ]; then
    echo; echo "== Upload intake and memory"
    "$build/bench_intake"
fi
echo; echo "== Start-up"
"$build/bench_startup"
if [ $only_paste = 0 ]; then
    echo; echo "== Icon drawing"
    "$build/bench_icon"
fi
echo; echo "Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
