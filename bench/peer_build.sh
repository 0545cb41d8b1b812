#!/usr/bin/env bash
# Builds targets of another commit of this repository, once, in a directory of its own beside
# the build tree, and prints that build directory: the peer a bench compares against.
#   bench/peer_build.sh BUILD_DIR REVISION TARGET...
# The sources are that commit's tree as committed (git archive), configured like the release
# preset and linked against this checkout's static libcurl; a later run reuses the build. JOBS=N
# bounds its parallel jobs, as for the build tree.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: peer_build.sh BUILD_DIR REVISION TARGET...}" && pwd)
rev=${2:?usage: peer_build.sh BUILD_DIR REVISION TARGET...}
shift 2
sha=$(git -C "$repo" rev-parse --short=12 "$rev^{commit}")
dir=$build/peer-$sha
if [[ ! -f $dir/src/.complete ]]; then
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git -C "$repo" archive "$sha" | tar -x -C "$dir/src"
  touch "$dir/src/.complete"
fi
(
  cd "$dir/src"
  . scripts/build_env.sh
  if [[ ! -f $dir/build/build.ninja ]]; then
    cmake -S . -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRELM_WERROR=ON \
      -DDRELM_CURL_PREFIX="$repo/build/linux-deps" "${cmake_launcher[@]}" >/dev/null
  fi
  cmake --build "$dir/build" -j "$jobs" --target "$@" >/dev/null
) >&2
echo "$dir/build"
