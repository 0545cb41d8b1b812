#!/usr/bin/env bash
# The random-fault end-to-end run at full size: about a hundred objects applied and destroyed
# while a tenth of the platform's calls fail, over several seeds; prints each run's figures
# (rounds to converge, calls faulted) and the seed of any failure.
# Usage: bench/e2e_faults.sh [build dir, default build/release] [runs, default 5]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-5}
fails=0
for ((i = 1; i <= runs; i++)); do
  out=$(DRELM_FAULT_SCALE=full \
    tests/terraform/run.sh "$build" faults -v -timeout 30m -run TestRandomFaultsLoseNothing 2>&1)
  grep -E 'objects; apply converged|orphans:|ghosts:|holds [0-9]+ objects|still changing|replay with' <<<"$out" | sed 's/^ *//'
  grep -q -- '--- FAIL' <<<"$out" && fails=$((fails + 1))
done
echo "e2e faults: $fails of $runs runs failed"
((fails == 0))
