#!/usr/bin/env bash
# Installs what is missing, builds the game (release preset) and plays the
# bundled island. Arguments are passed to the game, e.g. --seed 7 or --reset.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=${ISLE_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset release
cmake --build --preset release --target isleforge -j "$jobs"

# Without a display there is no window to open: say so and run the frame
# loop headless (30 simulated seconds unless --seconds says otherwise), then
# print what happened. A window that fails to open falls back the same way.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "play: no display (DISPLAY and WAYLAND_DISPLAY are unset): running headless instead" >&2
  exec build/release/app/isleforge --headless "$@"
fi
exec build/release/app/isleforge "$@"
