#!/usr/bin/env bash
# The load end-to-end run at full size: about a hundred objects of every resource type applied,
# planned again and destroyed one at a time and fifty at once, with the Go race detector on the
# test's side; prints the calls per object at either parallelism and any difference.
# Usage: bench/e2e_load.sh [build dir, default build/release]
#   A sanitized build (build/asan, target terraform-provider-try-ostwyn-cloud) runs the same way.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
out=$(DRELM_LOAD_SCALE=full tests/terraform/run.sh "$build" load -race -v -timeout 30m -run TestParallelApplyCostsWhatSerialDoes 2>&1)
grep -E 'platform calls at parallelism|plan (still )?changes|calls per object at|-> |WARNING: DATA RACE|ERROR: AddressSanitizer|runtime error:' <<<"$out" | sed 's/^ *//'
if grep -q -- '--- FAIL\|^FAIL' <<<"$out"; then
  echo "e2e load: failed"
  exit 1
fi
echo "e2e load: passed"
