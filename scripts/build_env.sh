# Sourced by setup.sh and test.sh from the repository root: how both configure and build.
#   JOBS=N overrides the number of parallel jobs (default: every core).
# Run rather than sourced, it prints this opening comment for --help and otherwise only says so.
[[ ${BASH_SOURCE[0]} != "$0" ]] || { [[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '1,/^[^#]/s/^# \{0,1\}//p' "$0"; echo "${0##*/}: sourced by other scripts, not run (see --help)" >&2; exit 2; }
jobs=${JOBS:-$(nproc)}
cmake_launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Hits only within one clone's path: a precompiled header keeps the absolute paths of the
  # headers it holds, so one made in another clone and taken from the cache makes every header
  # it holds look new and defined twice. An empty base directory (whatever the user's
  # configuration says) keeps those paths in the hash.
  export CCACHE_BASEDIR=
  # Needed for the precompiled headers to be cached at all.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  cmake_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
