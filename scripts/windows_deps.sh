#!/usr/bin/env bash
# Cross-builds, for Windows x86-64 with mingw-w64, every library the provider and its unit tests
# link, from Debian 12's own source packages, as static libraries in one prefix. The prefix is
# cached outside the clone, keyed on the exact source versions, the compiler and this script
# with its toolchain file, so a second run on the same machine only links it into the build tree;
# a run from nothing is always complete: a prefix counts only once its last step has finished.
#   scripts/windows_deps.sh            builds (or reuses) the prefix, links build/windows-deps to it
#   scripts/windows_deps.sh --cached   only reuses: fails, building nothing, when it is not cached
#   JOBS=N                             parallel jobs (default: every core)
#   DRELM_WINDOWS_DEPS_CACHE=DIR       where prefixes are kept (default: ~/.cache/drelm-windows-deps)
# Needs deb-src lines for Debian 12 and the packages `scripts/setup.sh --windows` installs (it adds both).
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
cache=${DRELM_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drelm-windows-deps}
toolchain=$root/cmake/windows-x86_64.cmake
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
# In link order's reverse: each package only needs those before it.
packages=(zlib openssl c-ares abseil protobuf re2 grpc curl simdjson fmtlib googletest)

name=windows_deps
. "$root/scripts/deps_lib.sh"

for tool in "$cc" "$cxx" cmake ninja dpkg-source apt-get perl python3 /usr/bin/protoc /usr/bin/grpc_cpp_plugin; do
  command -v "$tool" >/dev/null || die "missing $tool (scripts/setup.sh --windows installs it, as root)"
done
[[ -f /usr/share/unicode/UnicodeData.txt ]] || die "missing unicode-data (RE2's tables are rebuilt from it)"

key_extra="compiler $($cxx -dumpfullversion) $($cxx -dumpmachine)"$'\n'
key_extra+="script $(sha256sum "$0" | cut -c1-16) toolchain $(sha256sum "$toolchain" | cut -c1-16)"
link=build/windows-deps

build_all() {
  # One C++ standard for Abseil and everything that includes it: its options pick std or absl
  # types by the standard, so a mismatch is a link error or worse.
  cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DDRELM_WINDOWS_DEPS="$stage"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_CXX_STANDARD=17 -DCMAKE_CXX_STANDARD_REQUIRED=ON
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "${launcher[@]}")

  build_zlib() {
    # The repacked source lacks the Windows makefile and resource file: only the static library
    # target builds, and it is installed by hand under the name every finder looks for.
    src=$(fetch zlib)
    cmake_build "$src" zlib -- zlibstatic
    install -D -m644 "$work/build-zlib/libzlibstatic.a" "$stage/lib/libz.a"
    install -D -m644 -t "$stage/include" "$src/zlib.h" "$work/build-zlib/zconf.h"
  }
  build_openssl() {
    src=$(fetch openssl)
    (cd "$src" &&
      CC="${launcher:+ccache }$cc" AR=$host-ar RANLIB=$host-ranlib RC=$host-windres \
        ./Configure mingw64 no-shared no-tests no-module no-engine no-dso \
        --prefix="$stage" --libdir=lib --openssldir="$stage/ssl" >"$work/openssl.log" 2>&1 &&
      make -j "$jobs" build_libs >>"$work/openssl.log" 2>&1 &&
      make install_dev >>"$work/openssl.log" 2>&1) ||
      { tail -40 "$work/openssl.log" >&2; die "openssl failed"; }
  }
  build_c_ares() {
    # A security patch uses glibc's INADDRSZ, which Windows lacks; an IPv4 address is 4 bytes.
    src=$(fetch c-ares)
    cmake_build "$src" c-ares -DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_BUILD_TOOLS=OFF \
      -DCARES_BUILD_TESTS=OFF -DCMAKE_C_FLAGS=-DINADDRSZ=4
  }
  build_abseil() {
    src=$(fetch abseil)
    cmake_build "$src" abseil -DABSL_PROPAGATE_CXX_STD=ON -DBUILD_TESTING=OFF
  }
  build_protobuf() {
    src=$(fetch protobuf)
    cmake_build "$src" protobuf -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF \
      -Dprotobuf_BUILD_LIBPROTOC=OFF -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF
  }
  build_re2() {
    # The repacked source drops the generated Unicode tables; they are rebuilt from unicode-data
    # as Debian's own build does (the generator's one import of six is the standard library's).
    src=$(fetch re2)
    sed -i 's/^from six.moves import urllib$/import urllib.request/' "$src/re2/unicode.py"
    (cd "$src" && perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
      python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
      python3 re2/make_unicode_groups.py >re2/unicode_groups.cc) ||
      die "re2: rebuilding the Unicode tables failed"
    cmake_build "$src" re2 -DRE2_BUILD_TESTING=OFF
    # Its CMake build installs no pkg-config file, which is how the provider finds it.
    mkdir -p "$stage/lib/pkgconfig"
    cat >"$stage/lib/pkgconfig/re2.pc" <<EOF
prefix=$stage
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: re2
Description: RE2 regular expression library
Version: $(cat "$work/re2.version")
Cflags: -I\${includedir}
Libs: -L\${libdir} -lre2
Libs.private: -pthread
EOF
  }
  build_grpc() {
    src=$(fetch grpc)
    cmake_build "$src" grpc -DgRPC_INSTALL=ON -DgRPC_BUILD_TESTS=OFF -DgRPC_BUILD_CODEGEN=OFF \
      -DgRPC_BUILD_CSHARP_EXT=OFF -DgRPC_BACKWARDS_COMPATIBILITY_MODE=OFF \
      -DgRPC_ABSL_PROVIDER=package -DgRPC_CARES_PROVIDER=package -DgRPC_PROTOBUF_PROVIDER=package \
      -DgRPC_PROTOBUF_PACKAGE_TYPE=CONFIG -DgRPC_RE2_PROVIDER=package -DgRPC_SSL_PROVIDER=package \
      -DgRPC_ZLIB_PROVIDER=package -DgRPC_BENCHMARK_PROVIDER=none \
      -D_gRPC_PROTOBUF_PROTOC_EXECUTABLE=/usr/bin/protoc -- grpc++
    # Only grpc++ and what it links are built (the variants without TLS, reflection and channelz
    # would double the longest step); the install step wants every library target, so those it
    # gets as empty archives, which nothing links.
    (cd "$work/build-grpc" && ninja -t targets all | sed -n 's/^\([^ :]*\.a\): .*/\1/p' | sort -u |
      while read -r lib; do [[ -f $lib ]] || { mkdir -p "$(dirname "$lib")" && $host-ar rcs "$lib"; }; done) ||
      die "grpc: placeholder archives failed"
    cmake --install "$work/build-grpc" >>"$work/grpc.log" 2>&1 ||
      { tail -40 "$work/grpc.log" >&2; die "grpc: install failed"; }
  }
  build_curl() {
    src=$(fetch curl)
    cmake_build "$src" curl "${curl_options[@]}" -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  }
  build_simdjson() {
    src=$(fetch simdjson)
    cmake_build "$src" simdjson -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
  }
  build_fmt() {
    src=$(fetch fmtlib)
    cmake_build "$src" fmt -DFMT_TEST=OFF -DFMT_DOC=OFF
  }
  build_googletest() {
    src=$(fetch googletest)
    cmake_build "$src" googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  }

  # Every library that needs none of the others builds at once, a few at a time: their
  # configure steps are long chains of small compiles, which overlap the others' builds.
  # gRPC and libcurl wait for what they link.
  run_steps 4 openssl abseil protobuf c-ares re2 zlib simdjson fmt googletest
  run_steps 2 grpc curl
}

deps_main "$@"
