#!/usr/bin/env bash
# Builds the libFuzzer programs (in the sanitizer tree, build/asan: clang
# with libFuzzer, Debian's clang and libclang-rt-14-dev; the fuzz build
# preset builds only them) and runs each target for ISLE_FUZZ_SECONDS
# (default 60) on its seeds: fuzz/seeds/<target>, the kept regression inputs
# fuzz/regressions/<target> and, for the loader, the bundled content. New
# inputs collect in build/fuzz/corpus/<target>; a crash is written to
# build/fuzz/crashes/ and fails the run. Keep a crash's input under
# fuzz/regressions/<target>/ once it is mended: the test suite replays it.
#
# With ISLE_FUZZ_RUNS set, each target instead makes that many runs from a
# fixed random seed: the same inputs every time, so a check that passes once
# passes again at the same commit (what CI uses).
#
#   bash scripts/fuzz.sh                 # every target, a minute each
#   ISLE_FUZZ_SECONDS=600 bash scripts/fuzz.sh loader
#   ISLE_FUZZ_RUNS=20000 bash scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (apt-get install clang libclang-rt-14-dev); nothing fuzzed" >&2
  exit 1
fi
seconds=${ISLE_FUZZ_SECONDS:-60}
if [[ -n "${ISLE_FUZZ_RUNS:-}" ]]; then
  budget=(-runs="$ISLE_FUZZ_RUNS" -seed=1)
  label="$ISLE_FUZZ_RUNS runs"
else
  budget=(-max_total_time="$seconds")
  label="${seconds} s"
fi
jobs=${ISLE_JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(formula loader remote_value stored_json)

cmake --preset asan >/dev/null
cmake --build --preset fuzz -j "$jobs"

mkdir -p build/fuzz/crashes
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  for d in "fuzz/seeds/$t" "fuzz/regressions/$t"; do [[ -d $d ]] && seeds+=("$d"); done
  [[ $t == loader ]] && seeds+=(content/scenes content/resources)
  echo "fuzz: $t for $label"
  # Inputs up to 128 KB: past the fuzzing size limit of JSON texts (64 KB,
  # see islefuzz::setUp) and the largest bundled file.
  ISLE_CONTENT_DIR="$PWD/content" "build/asan/fuzz/fuzz_$t" "${budget[@]}" -max_len=131072 \
    -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="build/fuzz/crashes/$t-" \
    "$corpus" "${seeds[@]}" 2>&1 | grep -E "^(INFO: Running|#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)" || true
  if ls build/fuzz/crashes/"$t"-* >/dev/null 2>&1; then
    echo "fuzz: $t found a crash: $(ls build/fuzz/crashes/"$t"-*)" >&2
    exit 1
  fi
done
