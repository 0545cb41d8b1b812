# Cross-compiling for Windows x86-64 with Debian's mingw-w64 (the POSIX thread model, which
# std::thread needs), against the static libraries scripts/windows_deps.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The dependency prefix: build/windows-deps (a link into the cache) unless given.
if(NOT DRELM_WINDOWS_DEPS)
  if(DEFINED ENV{DRELM_WINDOWS_DEPS})
    set(DRELM_WINDOWS_DEPS "$ENV{DRELM_WINDOWS_DEPS}")
  else()
    get_filename_component(DRELM_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps" REALPATH)
  endif()
endif()
set(DRELM_WINDOWS_DEPS "${DRELM_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built dependencies")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRELM_WINDOWS_DEPS)

# Libraries, headers and packages come from the prefix and the mingw sysroot only; programs run
# on the build machine (protoc and grpc_cpp_plugin are the host's, matching the sources' versions).
set(CMAKE_FIND_ROOT_PATH "${DRELM_WINDOWS_DEPS}" /usr/x86_64-w64-mingw32)
set(CMAKE_PREFIX_PATH "${DRELM_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_ROOT_DIR "${DRELM_WINDOWS_DEPS}")
# pkg-config reads only the prefix's files, with the libraries static linking needs.
set(ENV{PKG_CONFIG_LIBDIR} "${DRELM_WINDOWS_DEPS}/lib/pkgconfig:${DRELM_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# One self-contained program: only Windows' own DLLs are loaded.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine; listing their tests waits until ctest runs, not the build.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
