#!/usr/bin/env bash
# Runs tests the way a busy CI machine would: busy loops on every core the run may use, and the
# C++ unit tests at twice as many at once as there are such cores; or, with --run, any test
# command (the Go end-to-end packages, the Terraform CLI stage) under the same loops. A test
# that passes alone but depends on the machine's speed, or that hangs when it fails, shows here.
# Not part of scripts/test.sh; run it over a built tree (by default the sanitizer build of
# test.sh; the Go and CLI tests take the release build, as test.sh runs them).
#   scripts/test_under_load.sh [--cpus LIST] [--loops-per-core N] [--build DIR] [ctest args...]
#   scripts/test_under_load.sh [--cpus LIST] [--loops-per-core N] [--repeat N] --run COMMAND [ARGS...]
#     --cpus LIST          pin the busy loops and the tests to these CPUs (taskset syntax, 0,1)
#     --loops-per-core N   busy loops on each core (default 4)
#     --build DIR          the build tree of the unit tests (default build/asan)
#     --repeat N           with --run: N runs in a row, up to the first that fails (default 1)
#     --run COMMAND...     run this command instead of ctest
# Further arguments go to ctest, e.g. -R 'JWTRefresher|Transport' --repeat until-fail:10.
# The Go and CLI tests, five runs each on two cores:
#   scripts/test_under_load.sh --cpus 0,1 --repeat 5 --run tests/terraform/run.sh build/release
#   scripts/test_under_load.sh --cpus 0,1 --repeat 5 --run tests/terraform/cli/run.sh build/release
#   scripts/test_under_load.sh --repeat 20 --run tests/terraform/cli/run.sh build/release -run DebugDump
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."

cpus=
per_core=4
build=build/asan
repeat=1
command=()
while (($#)); do
  case $1 in
    --cpus) cpus=${2:?--cpus needs a CPU list}; shift 2 ;;
    --loops-per-core) per_core=${2:?--loops-per-core needs a number}; shift 2 ;;
    --build) build=${2:?--build needs a directory}; shift 2 ;;
    --repeat) repeat=${2:?--repeat needs a number}; shift 2 ;;
    --run)
      shift
      (($#)) || { echo "test_under_load.sh: --run needs a command" >&2; exit 2; }
      command=("$@")
      break
      ;;
    *) break ;;
  esac
done
for n in "$per_core" "$repeat"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "test_under_load.sh: not a number: $n" >&2; exit 2; }
done
if ((${#command[@]} == 0)) && [[ ! -f $build/CTestTestfile.cmake ]]; then
  echo "test_under_load.sh: no tests in $build: build it first (cmake --build --preset asan)" >&2
  exit 2
fi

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

say() {
  local load1 _
  read -r load1 _ </proc/loadavg
  echo "test_under_load.sh: $* (load average $load1)"
}
status=0
if ((${#command[@]})); then
  say "$((cores * per_core)) busy loops on $cores core(s)${cpus:+ (CPUs $cpus)}; $repeat run(s) of ${command[*]}"
  for ((run = 1; run <= repeat; run++)); do
    start=$SECONDS
    "${pin[@]}" "${command[@]}" || status=$?
    say "run $run of $repeat: exit status $status after $((SECONDS - start))s"
    ((status == 0)) || break
  done
else
  jobs=$((cores * 2))
  say "$((cores * per_core)) busy loops on $cores core(s)${cpus:+ (CPUs $cpus)}, ctest -j $jobs"
  start=$SECONDS
  "${pin[@]}" ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@" || status=$?
  say "ctest exit status $status after $((SECONDS - start))s"
fi
exit "$status"
