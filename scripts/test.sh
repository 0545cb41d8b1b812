#!/usr/bin/env bash
# Runs every test: the C++ unit tests (release, then under ASan+UBSan), the fuzz targets for a
# fixed budget, and the Go end-to-end tests against the release binary.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzzers
for f in build/fuzz/tests/fuzz/fuzz_*; do
  [[ -x $f ]] || continue
  corpus=tests/fuzz/corpus/$(basename "$f")
  mkdir -p "build/fuzz/corpus/$(basename "$f")"
  echo "fuzz: $(basename "$f") for ${fuzz_seconds}s"
  "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    "build/fuzz/corpus/$(basename "$f")" $( [[ -d $corpus ]] && echo "$corpus" ) 2>build/fuzz/$(basename "$f").log \
    || { tail -50 "build/fuzz/$(basename "$f").log"; exit 1; }
done

tests/terraform/run.sh "$PWD/build/release"
