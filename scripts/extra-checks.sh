#!/usr/bin/env bash
# Checks beyond the ordinary test run, called at the end of scripts/run-tests.sh:
#   asan  - the whole test suite built with AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan  - the tests labelled "concurrency" built with ThreadSanitizer
#   fuzz  - each libFuzzer target for FUZZ_SECONDS from the generated seeds
#   package - the Debian package built, checked and installed into a clean root (check-package.sh)
#   windows - the Windows build (mingw-w64, preset windows-mingw), its deployed folder, the
#             installer and the portable zip; the Windows code paths, the application itself
#             and the installer run under Wine with Xvfb
#   firstrun - the README's first command in a clean Debian 12 root: ./scripts/run-app.sh must
#             build and start the program, listening on 8765; then the browser tests with
#             Debian's Node.js there (check-first-run.sh)
# Any sanitizer report, leak or fuzzer crash fails its stage. A stage that can't run here, or
# not all of it (package and firstrun without root or the right to mount, package without
# lintian), says SKIP, never PASS. Every stage runs even when an earlier one failed; the
# script fails when any did, and under CI=true when any skipped: no stage is left out of CI
# by design (the skips by design are a few test cases, named in scripts/ctest_skips.py).
#
# Environment:
#   EXTRA_CHECKS       stages to run when none are named as arguments
#                      (default: all of them, "asan tsan fuzz package firstrun windows")
#   EXTRA_BUILD_ROOT   folder for the build trees (default build: build/asan, build/tsan, ...)
#   FUZZ_SECONDS       time per fuzz target (default 30); a longer local run is in fuzz/README.md
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Stages named on the command line run instead of the list (e.g. extra-checks.sh windows).
stages=${*:-${EXTRA_CHECKS:-asan tsan fuzz package firstrun windows}}
build_root=${EXTRA_BUILD_ROOT:-build}
# The clean Debian 12 root of the package and firstrun stages: debootstrap runs once per run,
# the first stage that needs it makes it (run-tests.sh names the one its clean stage made).
if [ -z "${ZANTREL_CLEAN_ROOT_TAR:-}" ]; then
    export ZANTREL_CLEAN_ROOT_TAR=$root/$build_root/clean-root/debian12.tar
    [[ "$build_root" = /* ]] && ZANTREL_CLEAN_ROOT_TAR=$build_root/clean-root/debian12.tar
    rm -f "$ZANTREL_CLEAN_ROOT_TAR"
fi
fuzz_seconds=${FUZZ_SECONDS:-30}
jobs=2

# Leaks of third-party libraries only; see the file for each entry's reason.
suppressions=$root/tests/reliability/lsan_suppressions.txt
# strict_string_checks stays off: Qt's X11 platform (libxkbcommon-x11) reads unterminated
# strings with strndup, which that check reports for every program that opens an X display.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Calls made from inside uninstrumented libraries (Qt's own thread pool) are not checked:
# their locks are invisible to ThreadSanitizer. See tests/reliability/tsan_suppressions.txt.
export TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/tests/reliability/tsan_suppressions.txt

passed=0
failed=0
skipped=0
summary=()

# note STAGE STATUS SECONDS [DETAIL]
note() {
    local line
    line=$(printf 'extra-checks: %-5s %s in %dm%02ds%s' "$1" "$2" $(($3 / 60)) $(($3 % 60)) "${4:+ ($4)}")
    echo "$line"
    summary+=("$line")
    case $2 in
        PASS) passed=$((passed + 1)) ;;
        SKIP) skipped=$((skipped + 1)) ;;
        *) failed=$((failed + 1)) ;;
    esac
}

configure_and_build() {  # PRESET DIR [TARGETS...]
    local preset=$1 dir=$2
    shift 2
    # Benchmarks tell nothing under a sanitizer; they aren't built.
    cmake --preset "$preset" -B "$dir" -DZANTREL_BENCH=OFF >/dev/null || return 1
    if [ $# -gt 0 ]; then
        cmake --build "$dir" -j"$jobs" --target "$@" -- -k 0 || return 1
    else
        cmake --build "$dir" -j"$jobs" -- -k 0 || return 1
    fi
}

stage_asan() {
    local dir=$build_root/asan
    configure_and_build asan "$dir" || return 1
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure
}

stage_tsan() {
    local dir=$build_root/tsan
    # tests/reliability gathers the tests where threads meet under the label concurrency,
    # and their programs under the target concurrency_tests.
    configure_and_build tsan "$dir" concurrency_tests || return 1
    ctest --test-dir "$dir" -j"$jobs" -L concurrency --output-on-failure
}

fuzz_detail=""
stage_fuzz() {
    local dir=$build_root/fuzz target status=0 log runs dict limits
    configure_and_build fuzz "$dir" fuzzers || return 1
    rm -rf "$dir/seeds" "$dir/logs"
    mkdir -p "$dir/logs"
    python3 fuzz/make_seeds.py "$dir" "$dir/seeds" || return 1
    fuzz_detail=""
    for target in http_request photo_check stored_photo settings; do
        mkdir -p "$dir/corpus/$target"
        log=$dir/logs/$target.log
        # The stored-photo target reads the same images as the photo check.
        dict=fuzz/$target.dict
        [ -f "$dict" ] || dict=fuzz/photo_check.dict
        # The receiver's targets check uploads without decoding them: one that allocates
        # more than 256 MB for a single input is a header some reader believed.
        limits="-rss_limit_mb=2048"
        [ "$target" = settings ] || limits="-malloc_limit_mb=256 $limits"
        # New inputs go to corpus/ (kept between local runs); crashes to logs/.
        # shellcheck disable=SC2086
        if "$dir/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 $limits \
            -dict="$dict" -print_final_stats=1 -artifact_prefix="$dir/logs/$target-" \
            "$dir/corpus/$target" "$dir/seeds/$target" >"$log" 2>&1; then
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
            echo "extra-checks: fuzz_$target ran ${runs:-?} inputs without a fault"
            fuzz_detail+="${fuzz_detail:+, }$target ${runs:-?} runs"
        else
            echo "extra-checks: fuzz_$target FAILED; the end of $log:" >&2
            tail -n 60 "$log" >&2
            fuzz_detail+="${fuzz_detail:+, }$target FAILED"
            status=1
        fi
    done
    return $status
}

stage_package() { ZANTREL_BUILD_DIR=$build_root/release scripts/check-package.sh; }

# The Windows program and its tests, built with mingw-w64 and run under Wine
# (scripts/wine-checks.sh). As root the Wine part gets a network of its own, so that nothing
# else on the machine that holds port 8765 can stand in for the program.
stage_windows() {
    local dir=$build_root/windows-mingw qt
    command -v wine >/dev/null 2>&1 || scripts/install-deps.sh test || return 1
    qt=$(scripts/mingw-toolchain.sh) || return 1
    export ZANTREL_MINGW_QT=$qt
    cmake --preset windows-mingw -B "$dir" >/dev/null || return 1
    cmake --build "$dir" -j"$jobs" --target zantrel zantrel-photo-server windows_system_tests \
        windows_window_tests deploy installer portable_zip -- -k 0 || return 1
    if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
        unshare --net -- bash -c 'ip link set lo up && exec scripts/wine-checks.sh "$1" "$2"' \
            wine-checks "$qt" "$dir"
    else
        scripts/wine-checks.sh "$qt" "$dir"
    fi
}

stage_firstrun() { ZANTREL_FIRST_RUN_LOGS=$build_root/first-run scripts/check-first-run.sh; }

for stage in $stages; do
    echo "extra-checks: ---- $stage ----"
    start=$SECONDS
    status=0
    "stage_$stage" || status=$?
    detail=""
    case $status in
        0) result=PASS ;;
        # 77: the stage, or part of it, can't run on this machine.
        77) result=SKIP detail="not all of it can run here; its output above says what" ;;
        *) result=FAIL ;;
    esac
    [ "$stage" = fuzz ] && detail=$fuzz_detail
    note "$stage" "$result" $((SECONDS - start)) "$detail"
done

echo "extra-checks: ---- summary ----"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $skipped skipped, $failed failed"
if [ "$skipped" -gt 0 ] && [ "${CI:-}" = true ]; then
    echo "extra-checks: CI must run every stage; a skip fails it" >&2
    exit 1
fi
[ "$failed" -eq 0 ]
