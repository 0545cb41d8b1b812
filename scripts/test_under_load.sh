#!/usr/bin/env bash
# Runs the C++ unit tests the way a busy CI machine would: busy loops on every core the run may
# use, and the tests at twice as many at once as there are such cores. A test that passes alone
# but depends on the machine's speed, or that hangs when it fails, shows here. Not part of
# scripts/test.sh; run it over a built tree (by default the sanitizer build of test.sh).
#   scripts/test_under_load.sh [--cpus LIST] [--loops-per-core N] [--build DIR] [ctest args...]
#     --cpus LIST          pin the busy loops and the tests to these CPUs (taskset syntax, 0,1)
#     --loops-per-core N   busy loops on each core (default 4)
#     --build DIR          the build tree (default build/asan)
# Further arguments go to ctest, e.g. -R 'JWTRefresher|Transport' --repeat until-fail:10.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."

cpus=
per_core=4
build=build/asan
while (($#)); do
  case $1 in
    --cpus) cpus=${2:?--cpus needs a CPU list}; shift 2 ;;
    --loops-per-core) per_core=${2:?--loops-per-core needs a number}; shift 2 ;;
    --build) build=${2:?--build needs a directory}; shift 2 ;;
    *) break ;;
  esac
done
[[ $per_core =~ ^[0-9]+$ ]] || { echo "test_under_load.sh: --loops-per-core: not a number: $per_core" >&2; exit 2; }
[[ -f $build/CTestTestfile.cmake ]] || {
  echo "test_under_load.sh: no tests in $build: build it first (cmake --build --preset asan)" >&2
  exit 2
}

pin=()
if [[ -n $cpus ]]; then
  command -v taskset >/dev/null || { echo "test_under_load.sh: --cpus needs taskset (util-linux)" >&2; exit 2; }
  pin=(taskset -c "$cpus")
  # The number of CPUs in the list, as the kernel reads it.
  cores=$("${pin[@]}" nproc)
else
  cores=$(nproc)
fi

loops=()
stop_loops() {
  ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null
  wait "${loops[@]}" 2>/dev/null || true
  loops=()
}
trap stop_loops EXIT
trap 'exit 130' INT TERM
for ((i = 0; i < cores * per_core; i++)); do
  "${pin[@]}" bash -c 'while :; do :; done' &
  loops+=($!)
done

jobs=$((cores * 2))
echo "test_under_load.sh: $((cores * per_core)) busy loops on $cores core(s)${cpus:+ (CPUs $cpus)}, ctest -j $jobs"
start=$SECONDS
status=0
"${pin[@]}" ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@" || status=$?
read -r load1 _ </proc/loadavg
echo "test_under_load.sh: ctest exit status $status after $((SECONDS - start))s, load average $load1"
exit "$status"
