#!/usr/bin/env bash
# Builds, from Debian 12's own source package, the libcurl every Linux target links: static and
# position-independent, with only what the transport uses (scripts/deps_lib.sh says what), over
# the system's OpenSSL and zlib. Debian's shared libcurl brings 26 shared objects (GnuTLS,
# Kerberos, LDAP, RTMP, SSH and their own dependencies) that nothing here calls, 4.3 MiB of the
# provider's memory in an apply. The prefix is cached per machine like the Windows one.
#   scripts/linux_deps.sh            builds (or reuses) the prefix, links build/linux-deps to it
#   scripts/linux_deps.sh --cached   only reuses: fails, building nothing, when it is not cached
#   JOBS=N                           parallel jobs (default: every core)
#   DRELM_LINUX_DEPS_CACHE=DIR       where prefixes are kept (default: ~/.cache/drelm-linux-deps)
# Needs deb-src lines for Debian 12, dpkg-dev, libssl-dev and zlib1g-dev (scripts/setup.sh).
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
cache=${DRELM_LINUX_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drelm-linux-deps}
cc=${CC:-cc}
packages=(curl)

name=linux_deps
. "$root/scripts/deps_lib.sh"

for tool in "$cc" cmake ninja dpkg-source apt-get; do
  command -v "$tool" >/dev/null || die "missing $tool (scripts/setup.sh installs it, as root)"
done
# It is compiled against the system's OpenSSL and zlib headers: a new version of either builds
# it again.
dev_versions=$(dpkg-query -W -f='${Package} ${Version}\n' libssl-dev zlib1g-dev 2>/dev/null) ||
  die "missing libssl-dev or zlib1g-dev (scripts/setup.sh installs them, as root)"
key_extra="compiler $($cc -dumpfullversion) $($cc -dumpmachine)"$'\n'"$dev_versions"$'\n'
key_extra+="script $(sha256sum "$0" | cut -c1-16)"
link=build/linux-deps

build_all() {
  cmake_common=(-G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON "${launcher[@]}"
    # The sources' folder lies under the user's home: without the map its path, which
    # libcurl's own __FILE__ uses record, would make the provider differ from user to user.
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$work/=")
  build_curl() {
    # Debian's own trust store, where its libcurl looks by default: the transport reads the
    # built-in file and folder when SSL_CERT_FILE and SSL_CERT_DIR are unset.
    # Left out, as the transport never asks for them: cookies, HSTS and alt-svc caches, DNS over HTTPS,
    # libcurl's MIME builder (uploads stream through a read callback), .netrc, NTLM, Unix
    # sockets, the option-name lookup and the progress meter; their code would sit between the
    # code an apply runs, resident with it.
    src=$(fetch curl)
    cmake_build "$src" curl "${curl_options[@]}" -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt \
      -DCURL_CA_PATH=/etc/ssl/certs -DCURL_CA_FALLBACK=OFF -DCURL_DISABLE_COOKIES=ON \
      -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_MIME=ON \
      -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_NTLM=ON -DENABLE_UNIX_SOCKETS=OFF \
      -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_PROGRESS_METER=ON
  }
  run_steps 1 curl
}

deps_main "$@"
