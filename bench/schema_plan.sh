#!/usr/bin/env bash
# Plan and apply of 1000 instances of the schema test resource through the test provider binary
# with 10 concurrent RPCs: RPC latency at the median and 99th percentile, and the total time.
#   bench/schema_plan.sh [BUILD_DIR (default build/release)]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
cmake --build "$build" --target terraform-provider-schematest >/dev/null
"$repo/tests/terraform/run.sh" --prepare "$build"
export GO111MODULE=off GOPATH=$build/gopath:/usr/share/gocode GOCACHE=$build/gocache GOFLAGS= DRELM_BUILD_DIR=$build
cd "$build/gopath/src/e2e"
go test -count=1 -run '^$' -bench PlanApply1000 -benchtime 1x e2e/schema | grep -v '^\(goos\|goarch\|pkg\|cpu\|PASS\|ok\)'
