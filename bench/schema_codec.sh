#!/usr/bin/env bash
# Decodes and re-encodes the same 1 MB msgpack state (10 000 rows of 10 attributes) with our
# codec and with Terraform's (go-cty), best of 10 runs each, and prints both and the ratio.
#   bench/schema_codec.sh [BUILD_DIR (default build/release)]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
cmake --build "$build" --target schema_bench >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ours=$(SCHEMA_BENCH_WRITE="$tmp" "$build/bench/schema_bench" --benchmark_repetitions=10 --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"))')
export GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE=$tmp/gocache GOFLAGS=
(cd "$repo/bench/schema_cty" && go build -o "$tmp/cty" .)
go=$("$tmp/cty" -dir "$tmp" -runs 10)
size=$(stat -c %s "$tmp/state.msgpack")
python3 -c "import sys; o,g,s=float(sys.argv[1]),float(sys.argv[2]),int(sys.argv[3]); print(f'msgpack state {s/1e6:.2f} MB decode+encode: ours {o:.2f} ms, go-cty {g:.2f} ms, go-cty/ours {g/o:.2f}x')" "$ours" "$go" "$size"
