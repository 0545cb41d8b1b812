# Sourced by scripts/windows_deps.sh and scripts/linux_deps.sh: builds libraries from Debian 12's
# own source packages into one prefix of static libraries, cached outside the clone and keyed on
# the exact source versions and on what the caller names (compiler, scripts), so a second run on
# the same machine only links it into the build tree. A run from nothing is always complete: a
# prefix counts only once its last step has finished.
#
# The caller sets `name` (for messages), `cache` (where prefixes are kept), `jobs`, `packages`
# (source packages, each needing only those before it), `key_extra` (the rest of the key),
# `link` (the build tree's link to the prefix) and defines `build_all`, which sets
# `cmake_common` and builds every package into "$stage" with the helpers below; then it calls
# `deps_main "$@"` (`--cached`: only reuse, fail when not cached).
# Needs deb-src lines for Debian 12 and dpkg-dev (scripts/setup.sh adds both).

log() { echo "$name: $*" >&2; }
die() {
  log "$*"
  exit 1
}
step() { log "$1 (${SECONDS}s)"; }

# The source versions apt knows, highest first. apt-get source would take the first; when the
# archive no longer serves it (superseded versions vanish), the next one is tried.
versions_of() {
  local pkg=$1 v sorted=() i
  mapfile -t vs < <(apt-cache showsrc --only-source "$pkg" 2>/dev/null | awk '/^Version:/{print $2}' | sort -u)
  ((${#vs[@]})) || die "no source package $pkg: deb-src lines for Debian 12 are missing (scripts/setup.sh adds them)"
  for v in "${vs[@]}"; do
    for ((i = 0; i < ${#sorted[@]}; i++)); do
      dpkg --compare-versions "$v" gt "${sorted[i]}" && break
    done
    sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
  done
  printf '%s\n' "${sorted[@]}"
}

# The downloads are kept beside the prefixes, by version: a rebuild after a change of a script
# unpacks them again instead of fetching them.
download() { # download <package>: the newest reachable version's files, in sources/<pkg>_<version>
  local pkg=$1 v dir
  while read -r v; do
    dir=$cache/sources/${pkg}_$v
    [[ -f $dir/.complete ]] && { echo "$v" >"$work/$pkg.version"; return 0; }
    rm -rf "$dir" && mkdir -p "$dir"
    if (cd "$dir" && apt-get source --download-only -qq "$pkg=$v" >/dev/null 2>"$work/$pkg.fetch.log"); then
      touch "$dir/.complete"
      echo "$v" >"$work/$pkg.version"
      return 0
    fi
    rm -rf "$dir"
  done <<<"${candidates[$pkg]}"
  cat "$work/$pkg.fetch.log" >&2
  return 1
}

fetch() { # fetch <package>: unpacks the downloaded version (Debian's patches applied) into $work, prints its dir
  local pkg=$1 v
  v=$(cat "$work/$pkg.version")
  rm -rf "$work/src-$pkg"
  dpkg-source --no-check -x "$cache/sources/${pkg}_$v/"*.dsc "$work/src-$pkg" >"$work/$pkg.unpack.log" 2>&1 ||
    { cat "$work/$pkg.unpack.log" >&2; die "could not unpack $pkg $v"; }
  echo "$pkg $v" >>"$stage/versions.txt"
  echo "$work/src-$pkg"
}

cmake_build() { # cmake_build <source dir> <name> [cmake options...] [-- targets...]
  local src=$1 name=$2 opts=() targets=()
  shift 2
  while (($#)) && [[ $1 != -- ]]; do opts+=("$1"); shift; done
  (($#)) && shift && targets=("$@")
  cmake -S "$src" -B "$work/build-$name" "${cmake_common[@]}" "${opts[@]}" >"$work/$name.log" 2>&1 ||
    { tail -40 "$work/$name.log" >&2; die "$name: configure failed"; }
  if ((${#targets[@]})); then
    cmake --build "$work/build-$name" -j "$jobs" --target "${targets[@]}" >>"$work/$name.log" 2>&1 ||
      { tail -40 "$work/$name.log" >&2; die "$name: build failed"; }
  else
    cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1 ||
      { tail -40 "$work/$name.log" >&2; die "$name: build failed"; }
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 ||
      { tail -40 "$work/$name.log" >&2; die "$name: install failed"; }
  fi
}

# Runs build_<step> for every step, at most <max> at once: configure steps are long chains of
# small compiles, which overlap the others' builds.
run_steps() { # run_steps <max at once> <step>...
  local max=$1 pid failed=0
  shift
  declare -A running=()
  for s in "$@"; do
    while ((${#running[@]} >= max)); do
      wait -n -p pid "${!running[@]}" || failed=1
      unset "running[$pid]"
    done
    ((failed)) && break
    step "$s"
    "build_${s//-/_}" >"$work/$s.step.log" 2>&1 &
    running[$!]=$s
  done
  while ((${#running[@]})); do
    wait -n -p pid "${!running[@]}" || failed=1
    unset "running[$pid]"
  done
  if ((failed)); then
    cat "$work"/*.step.log >&2
    die "a library failed to build"
  fi
}

# libcurl as the provider's transport uses it, on every platform: HTTP and HTTPS over OpenSSL,
# gzip answers, proxies (CONNECT tunnels, HTTPS proxies, the proxy environment variables), the
# threaded resolver and IPv6. Nothing that needs another library: HTTP/2 (the transport speaks
# HTTP/1.1, one connection a slot), IDN (the platform's host names are ASCII; libidn2 and
# libunistring would be loaded for none), PSL and the compressions other than gzip.
curl_options=(-DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_STATICLIB=ON
  -DCURL_USE_OPENSSL=ON -DHTTP_ONLY=ON -DCURL_ZLIB=ON -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF
  -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON)

deps_main() {
  local cached_only=0 p key
  [[ ${1:-} == --cached ]] && cached_only=1
  declare -gA candidates=()
  key_text=""
  for p in "${packages[@]}"; do
    candidates[$p]=$(versions_of "$p")
    key_text+="$p ${candidates[$p]//$'\n'/ }"$'\n'
  done
  key_text+="$key_extra"$'\n'"lib $(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)"
  key=$(sha256sum <<<"$key_text" | cut -c1-20)
  prefix=$cache/$key
  mkdir -p "$cache" "$(dirname "$link")"
  exec 9>"$cache/lock"
  flock 9 # another clone may be building right now

  if [[ -f $prefix/.complete ]]; then
    log "reusing $prefix"
  elif ((cached_only)); then
    die "no cached prefix for these versions ($prefix)"
  else
    log "building $prefix from nothing"
    # Built under fixed paths, so that ccache serves a rebuild after a change of a script, and
    # moved to its key's place once complete.
    work=$cache/work
    stage=$cache/stage
    rm -rf "$prefix" "$work" "$stage"
    mkdir -p "$work" "$stage"
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # All are fetched at once, up front.
    local pids=() i
    for p in "${packages[@]}"; do
      download "$p" &
      pids+=($!)
    done
    for i in "${!pids[@]}"; do
      wait "${pids[i]}" || die "could not fetch any version of ${packages[i]}"
    done
    build_all

    # Package files name the prefix by its path: point them at where it stays.
    grep -rlI --null -F "$stage" "$stage" | xargs -0 -r sed -i "s|$stage|$prefix|g"
    printf '%s\n' "$key_text" >"$stage/key.txt"
    touch "$stage/.complete"
    mv "$stage" "$prefix"
    rm -rf "$work"
    step "done: $(du -sh "$prefix" | cut -f1)"
  fi
  ln -sfn "$prefix" "$link"
  echo "$prefix"
}
