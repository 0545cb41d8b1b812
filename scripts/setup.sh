#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, then builds the release binary.
# Idempotent; run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates ccache
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libssl-dev libcurl4-openssl-dev libsimdjson-dev libre2-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev
  python3
  golang-go golang-github-hashicorp-go-plugin-dev golang-github-zclconf-go-cty-dev golang-github-hashicorp-hcl-v2-dev
  golang-google-grpc-dev golang-google-protobuf-dev golang-goprotobuf-dev protoc-gen-go-grpc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

. scripts/build_env.sh
cmake --preset release "${cmake_launcher[@]}" >/dev/null
cmake --build --preset release -j "$jobs" --target terraform-provider-try-ostwyn-cloud
echo "setup: built build/release/terraform-provider-try-ostwyn-cloud"
