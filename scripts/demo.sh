#!/usr/bin/env bash
# Shows the provider at work without an account: starts the fake platform of the end-to-end
# tests as a program of its own (tests/terraform/fake/cmd/fake-platform), installs the built
# provider into a local mirror, and has Terraform plan, apply, print the outputs of, plan once
# more and destroy examples/demo against it.
#   scripts/demo.sh [BUILD_DIR]     BUILD_DIR: default build/release; TERRAFORM=/path/to/terraform
# What it makes lives in one temporary folder that goes when it ends, the platform with it.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
say() { printf '\n\033[1m==> %s\033[0m\n' "$*"; }

tf=${TERRAFORM:-$(command -v terraform || true)}
if [[ -n ${TERRAFORM:-} && ! -x $TERRAFORM ]]; then
  echo "demo.sh: TERRAFORM=$TERRAFORM is not an executable: set it to the terraform binary" >&2
  exit 1
elif [[ -z $tf ]]; then
  echo "demo.sh: no terraform on PATH: install Terraform, or set TERRAFORM=/path/to/terraform" >&2
  exit 1
fi
if [[ ! -x $build/terraform-provider-try-ostwyn-cloud ]]; then
  echo "demo.sh: no provider in $build: build it first (cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/drelm-demo.XXXXXX")
fake_pid=
cleanup() {
  if [[ -n $fake_pid ]]; then
    kill "$fake_pid" 2>/dev/null || true
    wait "$fake_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "building the fake platform's program"
tests/terraform/run.sh --prepare "$build"
GO111MODULE=off GOPATH=$build/gopath:/usr/share/gocode GOCACHE=$build/gocache GOFLAGS= \
  go build -o "$build/fake-platform" e2e/fake/cmd/fake-platform

say "starting the fake platform"
# --print-env closes its output once the platform serves: reading to its end is the wait.
mkfifo "$work/env.fifo"
"$build/fake-platform" --print-env --dir "$work/fake" >"$work/env.fifo" 2>"$work/fake.log" &
fake_pid=$!
if ! timeout 60 cat "$work/env.fifo" >"$work/env.sh" || ! grep -q '^export HTTPS_PROXY=' "$work/env.sh" ||
  ! kill -0 "$fake_pid" 2>/dev/null; then
  echo "demo.sh: the fake platform did not start:" >&2
  cat "$work/fake.log" >&2
  exit 1
fi
. "$work/env.sh"
sed -e 's/^export //' -e 's/^\(TF_VAR_drelm_jwt\)=.*/\1=(the token)/' "$work/env.sh"

say "installing the provider into a local mirror"
cmake --install "$build" --component terraform-plugin --prefix "$work/mirror"
cat >"$work/terraformrc" <<EOF
provider_installation {
  filesystem_mirror {
    path    = "$work/mirror"
    include = ["drelm/try-ostwyn-cloud"]
  }
}
EOF
# Only this folder's mirror: no configuration or plugin cache of the user's may bring another
# build of the same version.
export TF_CLI_CONFIG_FILE=$work/terraformrc CHECKPOINT_DISABLE=1 TF_INPUT=0
unset TF_PLUGIN_CACHE_DIR TF_DATA_DIR TF_WORKSPACE
mkdir "$work/config"
cp examples/demo/*.tf "$work/config/"
run() { "$tf" -chdir="$work/config" "$@"; }

say "terraform init"
run init -input=false
say "terraform plan"
run plan -input=false -out=demo.tfplan
say "terraform apply"
run apply -input=false demo.tfplan
say "terraform output"
run output
say "terraform plan, once more: the platform holds what the configuration says"
if ! run plan -input=false -detailed-exitcode; then
  echo "demo.sh: the plan after the apply is not empty" >&2
  exit 1
fi
say "terraform destroy"
run destroy -input=false -auto-approve
if [[ -n $(run state list) ]]; then
  echo "demo.sh: the state still holds objects after the destroy" >&2
  exit 1
fi
say "done in ${SECONDS}s: applied and destroyed examples/demo against the fake platform"
