#!/usr/bin/env bash
# Runs every test: the C++ unit tests and the fuzz targets (a fixed budget each) from one clang
# build under ASan+UBSan, the Go end-to-end tests against the release binary, which g++
# builds as it ships, the Terraform CLI over that binary (where one is on PATH or TERRAFORM names
# one), and the Windows build under Wine (scripts/test_windows.sh).
#   scripts/test.sh
#   JOBS=N limits the parallel jobs (default: every core); FUZZ_SECONDS the fuzz budget.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_env.sh
fuzz_seconds=${FUZZ_SECONDS:-20}
stage=start
step() {
  stage=$1
  echo "test.sh: $1 (${SECONDS}s)"
}
# Whatever ends the run early, the last line says in which stage.
trap 'status=$?; ((status == 0)) || echo "test.sh: FAILED in stage \"$stage\" (${SECONDS}s)" >&2' EXIT

# Formatting first: it takes a second and says exactly which files to run clang-format on.
step "format check"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# The static libcurl both builds link: from the cache setup.sh filled, or built here when missing.
step "libcurl"
JOBS=$jobs scripts/linux_deps.sh >/dev/null

step "release build"
cmake --preset release "${cmake_launcher[@]}" >/dev/null
cmake --build --preset release -j "$jobs" --target e2e

# Where the checkout lies must not reach the binary, so two checkouts of one commit build alike.
step "reproducible build"
JOBS=$jobs scripts/check_reproducible.sh build/release

step "sanitizer build"
cmake --preset asan "${cmake_launcher[@]}" >/dev/null
cmake --build --preset asan -j "$jobs"
step "unit tests"
ctest --preset asan -j "$jobs"

# The fuzz targets, as many at once as there are jobs.
step "fuzz targets"
fuzz() {  # fuzz <target binary> <seconds>
  local name corpus
  name=$(basename "$1")
  corpus=tests/fuzz/corpus/$name
  mkdir -p "build/asan/corpus/$name"
  "$1" -max_total_time="$2" -rss_limit_mb=2048 -print_final_stats=0 \
    "build/asan/corpus/$name" $( [[ -d $corpus ]] && echo "$corpus" ) 2>"build/asan/$name.log"
}
declare -A running=()
failed=
wait_one() {
  local pid
  wait -n -p pid "${!running[@]}" || { failed=${running[$pid]}; }
  unset "running[$pid]"
}
for f in build/asan/tests/fuzz/fuzz_*; do
  [[ -x $f && ! -d $f ]] || continue
  budget=$fuzz_seconds
  # Terraform's own values reach this decoder first: it gets the longest run.
  [[ $(basename "$f") == fuzz_schema_decode ]] && budget=$((fuzz_seconds * 3))
  echo "fuzz: $(basename "$f") for ${budget}s"
  fuzz "$f" "$budget" &
  running[$!]=$(basename "$f")
  while ((${#running[@]} >= jobs)) && [[ -z $failed ]]; do wait_one; done
  [[ -n $failed ]] && break
done
while ((${#running[@]})); do wait_one; done
if [[ -n $failed ]]; then
  echo "fuzz: $failed failed" >&2
  tail -50 "build/asan/$failed.log" >&2
  exit 1
fi

step "end-to-end tests"
tests/terraform/run.sh "$PWD/build/release"
# The load test once more against the sanitized provider, with the race detector on the test's
# side: a memory fault, undefined behaviour or a leak in the provider under parallelism 50 fails it.
step "load test under ASan and the race detector"
tests/terraform/run.sh "$PWD/build/asan" load -race -run TestParallelApplyCostsWhatSerialDoes

# The Terraform CLI itself over the configurations of tests/terraform/cli, against the release
# binary: the terraform on PATH, or the one TERRAFORM names.
step "Terraform CLI stage"
if [[ -n ${TERRAFORM:-} ]] || command -v terraform >/dev/null; then
  tests/terraform/cli/run.sh "$PWD/build/release"
  # The README's demonstration, as a new user runs it: it must apply, destroy and leave nothing.
  step "demo"
  if ! scripts/demo.sh build/release >build/release/demo.log 2>&1; then
    tail -60 build/release/demo.log >&2
    echo "test.sh: scripts/demo.sh failed; its output is in build/release/demo.log" >&2
    exit 1
  fi
  if pgrep -f "^$PWD/build/release/fake-platform" >/dev/null; then
    echo "test.sh: scripts/demo.sh left its fake platform running" >&2
    exit 1
  fi
else
  echo "test.sh: SKIPPED the Terraform CLI stage: no terraform on PATH (set TERRAFORM=/path/to/terraform to run it)"
fi

# Wherever setup.sh installed the toolchain and Wine (unless given --no-windows): the libraries
# come from the cache it filled, or are built here when missing, so no such machine skips it.
step "windows build and tests under wine"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wineserver >/dev/null; then
  scripts/test_windows.sh
else
  echo "test.sh: SKIPPED the Windows build: no mingw-w64 toolchain or Wine (setup.sh --no-windows)"
fi
step "done"
