# Sourced by the benches that set this build's provider against a peer's (another commit's
# binary) through the Go benchmarks of bench/: checks both binaries, lays out the Go path and
# enters it, with DRELM_PEER_PROVIDER naming the peer. Expects `name` (for messages), `build`
# and `peer` (may be empty) set, and the shell options of the caller.
# Run rather than sourced, it prints this opening comment for --help and otherwise only says so.
[[ ${BASH_SOURCE[0]} != "$0" ]] || { [[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '1,/^[^#]/s/^# \{0,1\}//p' "$0"; echo "${0##*/}: sourced by other scripts, not run (see --help)" >&2; exit 2; }
[[ -x $build/terraform-provider-try-ostwyn-cloud ]] || { echo "$name: build the provider in $build first" >&2; exit 1; }
[[ -z $peer || -x $peer ]] || { echo "$name: no peer binary $peer" >&2; exit 1; }

"$repo/tests/terraform/run.sh" --prepare "$build"
gopath=$build/gopath
ln -sfn "$repo/bench" "$gopath/src/benchsrc"
export GO111MODULE=off GOPATH=$gopath:/usr/share/gocode GOCACHE=$build/gocache GOFLAGS= DRELM_BUILD_DIR=$build
export DRELM_PEER_PROVIDER=${peer:+$(cd "$(dirname "$peer")" && pwd)/$(basename "$peer")}
# The fake platform's CA must be the only trust the provider gets.
unset SSL_CERT_FILE SSL_CERT_DIR
cd "$gopath/src/benchsrc"
