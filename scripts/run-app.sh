#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh app
cmake --preset release >/dev/null
cmake --build --preset release --target zantrel
exec build/release/zantrel
