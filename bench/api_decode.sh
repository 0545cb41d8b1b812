#!/usr/bin/env bash
# Decodes the same 10 MB Cloudspaces answer with our codec, with a peer build of our codec (by
# default the commit before the one that stopped keeping a thread's buffers between large
# answers, which kept them for good) and with Go's encoding/json, in interleaved rounds, and
# prints the medians of each round's best time per decode and the ratios: wall time against Go
# (which times its decode so), CPU time against the peer, wall time against the floor (simdjson's
# On Demand parser visiting every field of the same document, bench/decode_floor.cpp). Ours
# decodes one answer after another, as the provider does while answers keep coming (its buffers
# kept between them); the time when every answer finds its buffers let go of, as the first after
# a pause does, is printed beside it.
# Usage: bench/api_decode.sh [build dir, default build/release] [rounds, default 5]
#   PEER_REV=REV compares with another commit (built once, beside the build tree)
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-5}
peer_rev=${PEER_REV:-bcc71f6~1}
cmake --build "$build" --target api_bench decode_floor >/dev/null
peer=$(bench/peer_build.sh "$build" "$peer_rev" api_bench)/bench/api_bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd bench/cloudspaces_go && GOFLAGS=-mod=mod GOCACHE="$tmp/gocache" go build -o "$tmp/goref" .)
"$tmp/goref" -write "$tmp/cloudspaces.json"
# best BINARY FILTER: the least wall and CPU time per decode of a few repetitions, in ms. Each
# repetition decodes answer after answer for a second (a dozen or more of them).
best() {
  CLOUDSPACES_JSON="$tmp/cloudspaces.json" "$1" --benchmark_filter="$2" --benchmark_repetitions=3 --benchmark_min_time=1 \
    --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=[b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"]; print(min(x["real_time"] for x in b), min(x["cpu_time"] for x in b))'
}
for _ in $(seq "$rounds"); do
  echo "$(best "$build/bench/api_bench" '^BM_DecodeCloudspaces$') $(best "$peer" '^BM_DecodeCloudspaces$') \
$("$tmp/goref" -runs 3) $(best "$build/bench/api_bench" '^BM_DecodeCloudspacesMappedAnew$') \
$("$build/bench/decode_floor" "$tmp/cloudspaces.json" 10)" >>"$tmp/rounds"
done
python3 - "$tmp/rounds" "$(git rev-parse --short "$peer_rev")" <<'PY'
import statistics, sys
rows = [[float(x) for x in l.split()] for l in open(sys.argv[1])]
o, ocpu, p, pcpu, g, each, eachcpu, fl = (statistics.median(c) for c in zip(*rows))
print(f"Cloudspaces 10 MB decode: ours {o:.1f} ms, Go encoding/json {g:.1f} ms, Go/ours {g/o:.2f}x "
      f"(wall); CPU ours {ocpu:.1f} ms, peer {sys.argv[2]} {pcpu:.1f} ms, ours/peer {ocpu/pcpu:.2f}; "
      f"buffers mapped anew for each answer {each:.1f} ms wall, {eachcpu:.1f} ms CPU "
      f"(medians of {len(rows)} interleaved rounds); floor: simdjson On Demand visiting every "
      f"field {fl:.1f} ms, ours/floor {o/fl:.2f}")
PY
