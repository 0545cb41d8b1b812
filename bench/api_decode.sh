#!/usr/bin/env bash
# Decodes the same 10 MB Cloudspaces answer with our codec and with Go's encoding/json (best
# of several runs each) and prints both times and the ratio.
# Usage: bench/api_decode.sh [build dir, default build/release]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target api_bench >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd bench/cloudspaces_go && GOFLAGS=-mod=mod GOCACHE="$tmp/gocache" go build -o "$tmp/goref" .)
"$tmp/goref" -write "$tmp/cloudspaces.json"
ours=$(CLOUDSPACES_JSON="$tmp/cloudspaces.json" "$build/bench/api_bench" \
  --benchmark_filter='^BM_DecodeCloudspaces$' --benchmark_repetitions=10 --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"))')
go=$("$tmp/goref" -runs 10)
python3 -c "import sys; o,g=float(sys.argv[1]),float(sys.argv[2]); print(f'Cloudspaces 10 MB decode: ours {o:.1f} ms, Go encoding/json {g:.1f} ms, Go/ours {g/o:.2f}x')" "$ours" "$go"
