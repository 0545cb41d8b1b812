#!/usr/bin/env bash
# The growth of the peak resident memory per row while a listing of 20,000 machines with every
# field of the list model (16.9 MB) is decoded: ours into the generated models, as an answer is
# read, and Go's encoding/json into structs of the same shape. The median of a few runs each,
# interleaved.
# Usage: bench/machine_rows.sh [build dir, default build/release] [runs, default 5]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-5}
cmake --build "$build" --target machine_rows_bench >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd bench/machines_go && GOFLAGS=-mod=mod GOCACHE="$tmp/gocache" go build -o "$tmp/goref" .)
"$tmp/goref" -write "$tmp/machines.json"
for _ in $(seq "$runs"); do
  MACHINES_JSON="$tmp/machines.json" "$build/bench/machine_rows_bench" >>"$tmp/ours"
  "$tmp/goref" -read "$tmp/machines.json" >>"$tmp/go"
done
python3 - "$tmp" <<'PY'
import statistics, sys
d = sys.argv[1]
col = lambda n: [int(l.split()[1]) for l in open(f"{d}/{n}")]
size = int(open(f"{d}/ours").readline().split()[0])
o, g = statistics.median(col("ours")), statistics.median(col("go"))
print(f"20000 machines ({size / 1e6:.1f} MB) decoded: peak memory per row ours {o:.0f} B, "
      f"Go encoding/json {g:.0f} B, ours/Go {o / g:.2f}")
PY
