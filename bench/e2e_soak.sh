#!/usr/bin/env bash
# One provider process serving 20 rounds of refresh, plan and apply over 200 objects of every
# resource type; prints its resident memory and open descriptors after every round.
# Usage: bench/e2e_soak.sh [build dir, default build/release] [rounds, default 20]
#   ARENAS=default leaves glibc its arena per thread (the test pins one: see tests/terraform/soak).
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
out=$(DRELM_SOAK_SCALE=full DRELM_SOAK_ROUNDS=${2:-20} DRELM_SOAK_ARENAS=${ARENAS:-} tests/terraform/run.sh "$build" soak -v -timeout 30m -run TestOneProcessLevelsOff 2>&1)
grep -E 'round [0-9]+:|grew in every round' <<<"$out" | sed 's/^ *soak_test.go:[0-9]*: //'
if grep -q -- '--- FAIL\|^FAIL' <<<"$out"; then
  echo "e2e soak: failed"
  exit 1
fi
echo "e2e soak: passed"
