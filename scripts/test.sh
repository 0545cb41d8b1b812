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
  budget=$fuzz_seconds
  # Terraform's own values reach this decoder first: it gets the longest run.
  [[ $(basename "$f") == fuzz_schema_decode ]] && budget=$((fuzz_seconds * 3))
  echo "fuzz: $(basename "$f") for ${budget}s"
  "$f" -max_total_time="$budget" -rss_limit_mb=2048 -print_final_stats=0 \
    "build/fuzz/corpus/$(basename "$f")" $( [[ -d $corpus ]] && echo "$corpus" ) 2>build/fuzz/$(basename "$f").log \
    || { tail -50 "build/fuzz/$(basename "$f").log"; exit 1; }
done

tests/terraform/run.sh "$PWD/build/release"
