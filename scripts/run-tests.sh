#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in stages that each print
# their time (docs/development.md gives them for a quiet 2-core machine):
#   deps   - missing Debian packages (install-deps.sh test) and the browser tests' npm packages,
#            on this machine: the extra checks below build and run here
#   clean  - the dev preset built and every test of it run in a clean Debian 12 root, after
#            install-deps.sh test there (check-clean-tests.sh), so that a package this machine
#            has from earlier work can't hide a missing install step. Needs root and the
#            right to mount; where they are missing it says SKIP and the next two run here:
#   build  - every target of preset dev
#   ctest  - every test of preset dev, two at a time
# then scripts/extra-checks.sh, whose stages (asan, tsan, fuzz, package, ...) print their own.
# The first stage that fails ends the run. With CI=true (as .ci/run has it) a stage that says
# SKIP fails the run too: CI must check everything.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
stage() {  # NAME COMMAND...
    local name=$1 start=$SECONDS
    shift
    "$@"
    printf 'run-tests: %-5s done in %s\n' "$name" "$(minutes $((SECONDS - start)))"
}

deps() {
    scripts/install-deps.sh test
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
}

build() {
    cmake --preset dev >/dev/null
    cmake --build --preset dev
}

# One clean root for the whole run: this stage makes it, the package and firstrun stages of
# extra-checks.sh unpack their own copies of it.
export ZANTREL_CLEAN_ROOT_TAR=$PWD/build/clean-root/debian12.tar
rm -f "$ZANTREL_CLEAN_ROOT_TAR"

stage deps deps
start=$SECONDS
status=0
scripts/check-clean-tests.sh || status=$?
if [ $status -eq 0 ]; then
    printf 'run-tests: %-5s done in %s\n' clean "$(minutes $((SECONDS - start)))"
elif [ $status -eq 77 ]; then
    echo "run-tests: clean SKIP (needs root, debootstrap and the right to mount); building and" \
        "testing on this machine instead"
    if [ "${CI:-}" = true ]; then
        echo "run-tests: CI must build and test in a clean root" >&2
        exit 1
    fi
    stage build build
    stage ctest ctest --preset dev -j2
else
    exit $status
fi
scripts/extra-checks.sh
