#!/usr/bin/env bash
# Runs the Go end-to-end tests under tests/terraform against the binaries in BUILD_DIR: the
# packages named (folders of tests/terraform: plugin, faults, ...), or every one but the CLI stage.
#   tests/terraform/run.sh BUILD_DIR [PACKAGE...] [go test flags...]
#   tests/terraform/run.sh build/release plugin -v -run '^TestShutdownPaths$'   # one test
#   tests/terraform/run.sh build/release plugin resources                       # two packages
#   tests/terraform/run.sh build/release -run Shutdown                          # every package
#   tests/terraform/cli/run.sh build/release [go test flags...]                 # the CLI stage
#   tests/terraform/run.sh --prepare BUILD_DIR    # only lay out BUILD_DIR/gopath (benchmarks use it)
# Packages come before the flags. E2E_TIMEOUT=D bounds each package's run (go test -timeout;
# default 10m). scripts/test_under_load.sh --run runs them on a busy machine.
# GOPATH mode with Debian's Go packages only: the Go protocol stubs are generated into a GOPATH
# under BUILD_DIR, the packages of this folder are linked into it as import path root "e2e".
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
prepare=0
if [[ ${1:-} == --prepare ]]; then
  prepare=1
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [PACKAGE...] [go test flags]}" && pwd)
shift
# The packages named: plugin, ./plugin/, e2e/plugin and tests/terraform/plugin are one.
named=()
while (($#)) && [[ $1 != -* ]]; do
  pkg=${1%/}
  pkg=${pkg#./}
  pkg=${pkg#tests/terraform/}
  pkg=${pkg#e2e/}
  if [[ $pkg == cli ]]; then
    echo "run.sh: the CLI stage runs through tests/terraform/cli/run.sh BUILD_DIR" >&2
    exit 2
  fi
  if ! compgen -G "$here/$pkg/*.go" >/dev/null; then
    echo "run.sh: no Go package tests/terraform/$pkg" >&2
    exit 2
  fi
  named+=("e2e/$pkg")
  shift
done

gopath=$build/gopath
gen=$gopath/src/e2eproto
mkdir -p "$gopath/src" "$gen/tfplugin5" "$gen/goplugin" "$build/gocache"
ln -sfn "$here" "$gopath/src/e2e"

# Debian's protoc-gen-go (the one grpc-go 1.33 pairs with) predates proto3 `optional`; a field
# written as a one-member oneof has the same wire format, so the Go stubs get that form.
# The well-known types as the protobuf runtime of this grpc-go generation knows them.
wkt=Mgoogle/protobuf/empty.proto=github.com/golang/protobuf/ptypes/empty
wkt+=,Mgoogle/protobuf/timestamp.proto=github.com/golang/protobuf/ptypes/timestamp
stub() {  # stub <proto> <go import path>
  local src=$repo/proto/$1 dir=$gopath/src/$2 tmp
  tmp=$(mktemp -d)
  sed -E 's/^([[:space:]]*)optional[[:space:]]+([A-Za-z0-9_.]+)[[:space:]]+([A-Za-z0-9_]+)[[:space:]]*=[[:space:]]*([0-9]+);/\1oneof opt_\3 { \2 \3 = \4; }/' \
    "$src" >"$tmp/$1"
  if ! cmp -s "$tmp/$1" "$dir/.$1.src" 2>/dev/null; then
    protoc --proto_path="$tmp" --proto_path=/usr/include \
      --go_out="plugins=grpc,paths=source_relative,M$1=$2,$wkt:$dir" "$tmp/$1"
    cp "$tmp/$1" "$dir/.$1.src"
  fi
  rm -rf "$tmp"
}
stub tfplugin5.proto e2eproto/tfplugin5
stub grpc_stdio.proto e2eproto/goplugin

((prepare)) && exit 0

export GO111MODULE=off
export GOPATH=$gopath:/usr/share/gocode
export GOCACHE=$build/gocache
export GOFLAGS=
export DRELM_BUILD_DIR=$build

# Every package under tests/terraform that has Go files, so a new folder needs no edit here.
if ((${#named[@]})); then
  pkgs=("${named[@]}")
else
  mapfile -t pkgs < <(cd "$here" && find . -name '*.go' -not -path './testdata/*' -printf '%h\n' | sort -u |
    sed -e 's|^\.$|e2e|' -e 's|^\./|e2e/|')
fi
if ((${#pkgs[@]} == 0)); then
  echo "run.sh: no Go packages under $here" >&2
  exit 1
fi
cd "$gopath/src/e2e"
# A package still running after the limit fails with every goroutine's stack, naming the test
# that hung, instead of holding the run. A longer run (the full-scale soak) gives its own
# -timeout, which comes later and wins.
exec go test -count=1 -timeout "${E2E_TIMEOUT:-10m}" "$@" "${pkgs[@]}"
