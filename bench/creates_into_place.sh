#!/usr/bin/env bash
# What creates read from the platform, against a peer build (another commit's provider binary):
# 20 machines and 20 disks created into a cloudspace and a location holding 0 and 1000 objects
# made outside Terraform (answer bytes per created object, full against empty), and the apply of
# 200 machines and 200 disks (answer bytes, provider CPU, peak RSS, each as a ratio to the peer).
#   bench/creates_into_place.sh [BUILD_DIR (default build/release)] [PEER_BINARY] [runs (default 1);
#   with more, the medians]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
peer=${2:-}
runs=${3:-1}
name=creates_into_place
. "$repo/bench/peer_bench.sh"
exec go test -count=1 -run '^$' -bench 'CreateIntoFullPlace|ApplyMachinesAndDisks' -benchtime "${runs}x" \
  -timeout 60m ./resources_apply
