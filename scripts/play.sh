#!/usr/bin/env bash
# Installs what is missing, builds the game (release preset) and plays the
# bundled island. Arguments are passed to the game, e.g. --seed 7 or --reset.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=${ISLE_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset release
cmake --build --preset release --target isleforge -j "$jobs"

# Without a window (none built yet, or no display) the game says so and runs
# the frame loop headless for 30 simulated seconds, then prints what happened.
exec build/release/app/isleforge "$@"
