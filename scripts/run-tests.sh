#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in stages that each print
# their time (docs/development.md gives them for a quiet 2-core machine):
#   deps   - missing Debian packages (install-deps.sh test) and the browser tests' npm packages
#   build  - every target of preset dev
#   ctest  - every test of preset dev, two at a time
# then scripts/extra-checks.sh, whose stages (asan, tsan, fuzz, package, ...) print their own.
# The first stage that fails ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() {  # NAME COMMAND...
    local name=$1 start=$SECONDS took
    shift
    "$@"
    took=$((SECONDS - start))
    printf 'run-tests: %-5s done in %dm%02ds\n' "$name" $((took / 60)) $((took % 60))
}

deps() {
    scripts/install-deps.sh test
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
}

build() {
    cmake --preset dev >/dev/null
    cmake --build --preset dev
}

stage deps deps
stage build build
stage ctest ctest --preset dev -j2
scripts/extra-checks.sh
