#!/usr/bin/env bash
# What a refresh asks the platform, against a peer build (another commit's provider binary):
# requests per refreshed object of every resource type (5 of each, refreshed and planned), and
# the plan of 200 machines and 200 disks at parallelism 10: its requests per object against the
# Go SDK's one read per object, the provider's CPU per object as a ratio to the peer's, and the
# time that every answer made 50 ms late adds to it, against the 2.0 s of one read per object.
#   bench/resources_refresh.sh [BUILD_DIR (default build/release)] [PEER_BINARY] [runs (default 1);
#   with more, the medians]
#   A peer of another commit: bench/peer_build.sh BUILD_DIR REVISION terraform-provider-try-ostwyn-cloud
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
peer=${2:-}
runs=${3:-1}
name=resources_refresh
. "$repo/bench/peer_bench.sh"
exec go test -count=1 -run '^$' -bench 'RefreshRequests' -benchtime "${runs}x" -timeout 60m ./resources_apply
