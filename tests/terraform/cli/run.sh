#!/usr/bin/env bash
# Runs the Terraform CLI stage: the tests of this folder, which drive the terraform binary on
# PATH (or the one TERRAFORM names) against the provider of BUILD_DIR and the fake platform.
#   tests/terraform/cli/run.sh BUILD_DIR [go test flags...]
# The same GOPATH as tests/terraform/run.sh, which lays it out; that script's run of every
# package passes over this one, whose tests need the build tag terraformcli.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [go test flags]}" && pwd)
shift
"$here/../run.sh" --prepare "$build"
export GO111MODULE=off
export GOPATH=$build/gopath:/usr/share/gocode
export GOCACHE=$build/gocache
export GOFLAGS=
export DRELM_BUILD_DIR=$build
cd "$build/gopath/src/e2e/cli"
# Bounded as the other packages are (tests/terraform/run.sh).
exec go test -count=1 -timeout "${E2E_TIMEOUT:-10m}" -tags terraformcli "$@" .
