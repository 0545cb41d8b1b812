# Sourced by setup.sh and test.sh from the repository root: how both configure and build.
#   JOBS=N overrides the number of parallel jobs (default: every core).
jobs=${JOBS:-$(nproc)}
cmake_launcher=()
if command -v ccache >/dev/null 2>&1; then
  # One cache for every clone on this machine: paths inside the repository are hashed relative
  # to it and the working directory not at all, so a fresh clone elsewhere still hits.
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=true
  # Needed for the precompiled headers to be cached at all.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  cmake_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
