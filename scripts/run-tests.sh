#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
if [ -f tests/web/package.json ]; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j2
if [ -x scripts/extra-checks.sh ]; then
    scripts/extra-checks.sh
fi
