#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors (ci
# preset) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=${ISLE_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
