#!/usr/bin/env bash
# One apply of 200 machines and 200 disks at parallelism 10 against the fake platform with no
# added latency: wall time, the provider's CPU per resource, its peak RSS.
#   bench/resources_apply.sh [BUILD_DIR (default build/release)] [runs (default 1); with more, the
#   medians]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
runs=${2:-1}
[[ -x $build/terraform-provider-try-ostwyn-cloud ]] || { echo "resources_apply: build the provider in $build first" >&2; exit 1; }

"$repo/tests/terraform/run.sh" --prepare "$build"
gopath=$build/gopath
ln -sfn "$repo/bench" "$gopath/src/benchsrc"
export GO111MODULE=off GOPATH=$gopath:/usr/share/gocode GOCACHE=$build/gocache GOFLAGS= DRELM_BUILD_DIR=$build
# The fake platform's CA must be the only trust the provider gets.
unset SSL_CERT_FILE SSL_CERT_DIR
cd "$gopath/src/benchsrc"
exec go test -count=1 -run '^$' -bench ApplyMachinesAndDisks -benchtime "${runs}x" ./resources_apply
