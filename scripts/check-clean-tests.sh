#!/usr/bin/env bash
# The dev preset built and every test of it run in a clean Debian 12 root
# (scripts/clean-root.sh), so that a package this machine happens to have can't stand in for
# one the install list forgot:
#   1. the working tree (tracked and new files, not the ignored ones) is copied into the root;
#   2. scripts/install-deps.sh test and npm ci for the browser tests, from the mirror;
#   3. cmake --preset dev, the build, and ctest --preset dev, in a network of their own
#      (loopback and a private link), with the root's own /proc, /sys, /dev/pts and /dev/shm.
# A test that skips fails the stage, unless it skips by design (scripts/ctest_skips.py names
# those): in this root every part a test asks for must be there.
#
# Needs root and the right to mount; without them it says so, checks nothing and ends with
# status 77. Logs go to ZANTREL_CLEAN_TESTS_LOGS (default build/clean-tests).
# ZANTREL_CLEAN_ROOT_TAR names a root made earlier in the same run; without it the root is
# made here. CTEST_JOBS sets ctest's parallel tests (default 2).
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/clean-root.sh
repo=$(pwd)
logs=$(realpath -m "${ZANTREL_CLEAN_TESTS_LOGS:-build/clean-tests}")
ctest_jobs=${CTEST_JOBS:-2}
# Seconds since the start, across the run in the namespace below.
export ZANTREL_CLEAN_TESTS_STARTED=${ZANTREL_CLEAN_TESTS_STARTED:-$(date +%s)}
step() { echo "== $* ($(($(date +%s) - ZANTREL_CLEAN_TESTS_STARTED)) s)"; }
fail() {
    echo "check-clean-tests: $*" >&2
    exit 1
}
show() { echo "-- the end of $1:" >&2; tail -n "${2:-40}" "$1" >&2; }

# A developer's session in the root: the administrator's home, no display.
root_env=(env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    XDG_RUNTIME_DIR=/root/.runtime)
in_root() { chroot "$root" "${root_env[@]}" "$@"; }

# ----- inside a mount namespace of our own: whatever is mounted goes with it ---------------
inside() {
    root=$1
    local tarball=$2 npm_ca
    clean_root_inside "$root"
    clean_root_unpack "$tarball" "$root"
    npm_ca=$(clean_root_ca "$root")
    step "the working tree of $(git rev-parse --short HEAD) into the root"
    mkdir -p "$root/root/zantrel"
    git -C "$repo" ls-files -z --cached --others --exclude-standard |
        tar -C "$repo" --null -T - --ignore-failed-read -cf - 2>/dev/null |
        tar -C "$root/root/zantrel" -xf -
    clean_root_mount "$root"
    mkdir -p -m 700 "$root/root/.runtime"

    step "scripts/install-deps.sh test, npm ci"
    in_root $npm_ca bash -c 'cd /root/zantrel && scripts/install-deps.sh test &&
        cd tests/web && npm ci --no-audit --no-fund --loglevel=error' >"$logs/deps.log" 2>&1 ||
        { show "$logs/deps.log"; fail "the test dependencies did not install"; }

    step "cmake --preset dev and the build, in a network of their own"
    "${clean_root_own_lan[@]}" chroot "$root" "${root_env[@]}" bash -c \
        'cd /root/zantrel && cmake --preset dev && cmake --build --preset dev' \
        >"$logs/build.log" 2>&1 || { show "$logs/build.log" 60; fail "the dev build failed"; }

    step "ctest --preset dev -j$ctest_jobs, in a network of their own"
    local status=0
    # Verbose, for the skips inside the tests, which ctest counts as passed.
    "${clean_root_own_lan[@]}" chroot "$root" "${root_env[@]}" bash -c \
        'cd /root/zantrel && exec ctest --preset dev -j"$1" -V' ctest \
        "$ctest_jobs" >"$logs/ctest.log" 2>&1 || status=$?
    sed -n '/tests passed\|tests failed/,/^$/p' "$logs/ctest.log"
    if [ $status -ne 0 ]; then
        # Each failed test's own lines (-V writes them with its number in front).
        local n
        for n in $(sed -n '/The following tests FAILED/,$s/^\t *\([0-9]*\) - .*/\1/p' "$logs/ctest.log"); do
            echo "-- test $n:" >&2
            grep "^$n: " "$logs/ctest.log" | tail -n 80 >&2
        done
        show "$logs/ctest.log" 20
        fail "ctest failed in the clean root"
    fi
    python3 scripts/ctest_skips.py "$logs/ctest.log" ||
        fail "tests skipped in the clean root: something they need is not installed"
}

if [ "${1:-}" = --inside ]; then
    inside "$2" "$3"
    exit 0
fi

# ----- outside: the root, then the run in a mount namespace of its own ---------------------
clean_root_check "$0" "$logs"
step "the dev preset built and passed every test in a clean root"
