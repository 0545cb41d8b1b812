#!/usr/bin/env bash
# Start-up of our provider binary against a minimal Go provider on go-plugin, side by side:
# exec -> handshake line, exec -> first GetSchema answer, peak RSS; medians and ratios; and the
# floor: a static program that only makes the key and certificate and listens.
#   bench/plugin_startup.sh [BUILD_DIR (default build/release)] [runs (default 20)]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
runs=${2:-20}
bin=$build/terraform-provider-try-ostwyn-cloud
[[ -x $bin ]] || { echo "plugin_startup: build $bin first" >&2; exit 1; }

"$repo/tests/terraform/run.sh" --prepare "$build"
gopath=$build/gopath
ln -sfn "$repo/bench" "$gopath/src/benchsrc"
export GO111MODULE=off GOPATH=$gopath:/usr/share/gocode GOCACHE=$build/gocache GOFLAGS=
out=$build/bench-go
mkdir -p "$out"
(cd "$gopath/src/benchsrc" && go build -o "$out/goref" ./goref && go build -o "$out/startup" ./startup)
# The floor: a static program that makes the same key and certificate and listens, nothing more.
floor=()
if cc -O2 -static -o "$out/startup-floor" "$repo/bench/startup/floor/floor.c" -l:libcrypto.a -lpthread -ldl \
  2>"$out/startup-floor.log"; then
  floor=(-floor "$out/startup-floor")
else
  echo "plugin_startup: no static floor program (needs libssl-dev's libcrypto.a): $out/startup-floor.log" >&2
fi
"$out/startup" -n "$runs" "${floor[@]}" "$bin" "$out/goref"
