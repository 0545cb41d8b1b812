#!/usr/bin/env bash
# What DNS records cost against the records a customer already holds, against a peer build
# (another commit's provider binary): 10 records created and 50 planned (refresh, then plan) with
# 0, 1000 and 5000 records held, made outside Terraform ahead of them in the platform's list;
# requests and answer bytes per created and per refreshed record, the provider's CPU per
# refreshed record, and the requests at 5000 held as a ratio to those at 0.
#   bench/dns_records.sh [BUILD_DIR (default build/release)] [PEER_BINARY] [runs (default 1);
#   with more, the medians]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
peer=${2:-}
runs=${3:-1}
name=dns_records
. "$repo/bench/peer_bench.sh"
exec go test -count=1 -run '^$' -bench 'DNSRecordsIntoFullZone' -benchtime "${runs}x" -timeout 60m ./resources_apply
