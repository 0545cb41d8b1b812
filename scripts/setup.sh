#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, adds deb-src entries for Debian's
# source packages, builds the static libcurl from Debian's (scripts/linux_deps.sh, cached per
# machine), then builds the release binary. Idempotent; run as root on Debian 12.
# It also sets up the Windows cross-build, which scripts/test.sh tests under Wine: the mingw-w64
# toolchain and Wine, with which the first test run cross-builds the libraries from the same
# source packages (scripts/windows_deps.sh, cached per machine).
#   scripts/setup.sh [--no-windows]
#   --no-windows  leaves the Windows cross-build out (scripts/test.sh then says it skipped it)
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates ccache lld
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libssl-dev zlib1g-dev dpkg-dev libsimdjson-dev libre2-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev clang-format
  python3
  golang-go golang-github-hashicorp-go-plugin-dev golang-github-zclconf-go-cty-dev golang-github-hashicorp-hcl-v2-dev
  golang-google-grpc-dev golang-google-protobuf-dev golang-goprotobuf-dev protoc-gen-go-grpc
)

windows=1
case ${1:-} in
  --no-windows) windows=0 ;;
  --windows | '') ;;  # --windows: the default, still accepted
  *) echo "setup: unknown option $1 (only --no-windows)" >&2; exit 2 ;;
esac
((windows)) && packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 unicode-data)

# libcurl, and the Windows build's libraries, are compiled from Debian's source packages: the
# deb-src twins of the Debian entries already configured.
update=0
deb_src=/etc/apt/sources.list.d/drelm-deb-src.sources
# Our own file is left out of both the check and its input: read back while it is written, it
# listed every entry twice, and apt warns about each duplicate on every update.
if ! grep -Eqs '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list \
  $(ls /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null | grep -vxF "$deb_src"); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: run as root to add deb-src entries for Debian's source packages" >&2
    exit 1
  fi
  entries=$(
    for f in /etc/apt/sources.list.d/*.sources; do
      if [[ -f $f && $f != "$deb_src" ]]; then
        awk -v RS= -v ORS='\n\n' '/URIs:[^\n]*debian\.org/ { sub(/Types: deb\n/, "Types: deb-src\n"); print }' "$f"
      fi
    done
    if [[ -f /etc/apt/sources.list ]]; then
      sed -nE 's|^deb (\[[^]]*\] )?(\S*debian\.org\S*) (.*)$|Types: deb-src\nURIs: \2\nSuites: \3\n|p' /etc/apt/sources.list |
      awk '/^Suites:/ { n = split(substr($0, 9), w, " "); printf "Suites: %s\nComponents:", w[1]; for (i = 2; i <= n; i++) printf " %s", w[i]; print ""; next } { print }'
    fi
  )
  if [[ $entries != "$(cat "$deb_src" 2>/dev/null)" ]]; then
    printf '%s\n' "$entries" >"$deb_src"
    update=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  update=1
fi
((update)) && apt-get update -qq
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

. scripts/build_env.sh
JOBS=$jobs scripts/linux_deps.sh >/dev/null
cmake --preset release "${cmake_launcher[@]}" >/dev/null
cmake --build --preset release -j "$jobs" --target terraform-provider-try-ostwyn-cloud
echo "setup: built build/release/terraform-provider-try-ostwyn-cloud"
