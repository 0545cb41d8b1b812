# Sourced by setup.sh and test.sh from the repository root: how both configure and build.
#   JOBS=N overrides the number of parallel jobs (default: every core).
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
