#!/usr/bin/env bash
# The Windows build, tested under Wine: the cross-built libraries (reused from the cache when
# their versions were built before), the .exe and the unit tests, the unit tests under Wine, and
# the end-to-end tests that launch the .exe through Wine exactly as Terraform launches a plugin.
#   scripts/test_windows.sh [--if-cached]
#   JOBS=N limits the parallel jobs (default: every core).
#   --if-cached  runs only where the toolchain is installed and the libraries were built before on
#                this machine (`scripts/setup.sh` does both), and else says why it
#                skipped (building the libraries from nothing takes a quarter of an hour on two
#                cores); scripts/test.sh runs it without this, wherever the toolchain is installed.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_env.sh
step() { echo "test_windows.sh: $1 (${SECONDS}s)"; }

step "windows dependencies"
if [[ ${1:-} == --if-cached ]]; then
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wineserver >/dev/null; then
    echo "test_windows.sh: SKIPPED: the mingw-w64 toolchain or Wine is not installed (scripts/setup.sh without --no-windows)"
    exit 0
  fi
  if ! scripts/windows_deps.sh --cached >/dev/null 2>&1; then
    echo "test_windows.sh: SKIPPED: the Windows libraries are not built on this machine (scripts/setup.sh without --no-windows)"
    exit 0
  fi
elif [[ -n ${DRELM_TEST_DEADLINE:-} ]] && ! scripts/windows_deps.sh --cached >/dev/null 2>&1; then
  # From nothing the libraries take a quarter of an hour on two cores, more than some runs have
  # left before their deadline (epoch seconds; ten minutes kept for the build and the tests). Such
  # a run skips the stage, saying so; what it compiled stays in the compiler cache for the next.
  left=$((DRELM_TEST_DEADLINE - $(date +%s) - 600))
  rc=124
  ((left > 0)) && { JOBS=$jobs timeout "$left" scripts/windows_deps.sh >/dev/null && rc=0 || rc=$?; }
  if ((rc == 124)); then
    echo "test_windows.sh: SKIPPED: the Windows libraries could not be built before the run's deadline"
    exit 0
  fi
  ((rc == 0)) || exit "$rc"
else
  JOBS=$jobs scripts/windows_deps.sh >/dev/null
fi
step "windows build"
cmake --preset windows "${cmake_launcher[@]}" >/dev/null
cmake --build --preset windows -j "$jobs"

# A Wine prefix of the build tree's own, without the .NET and browser runtimes Wine would offer
# to install; its server is ended with the run.
export WINEPREFIX=$PWD/build/windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
step "wine start"
# One server for every run that follows (a start then takes ~0.5 s, not ~5 s), and Wine's own
# services started now, with nothing of ours as their standard streams: started by the first
# provider, they would inherit its pipes and keep them open after it has ended.
mkdir -p "$WINEPREFIX"  # the server starts in it; wineboot then lays it out
wineserver -p
wineboot --init </dev/null >/dev/null 2>&1
# Wine's loader itself, not the /usr/bin/wine script: its /bin/sh drops every variable whose name
# is not a shell identifier, and the provider's own (TF_PROVIDER_TRY-OSTWYN-CLOUD_...) are not.
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
export WINELOADER=$wine

step "windows unit tests (wine)"
mapfile -t unit_tests < <(find build/windows/tests -name '*_test.exe' | sort)
((${#unit_tests[@]})) || { echo "test_windows.sh: no unit tests built" >&2; exit 1; }
for t in "${unit_tests[@]}"; do
  echo "wine: $t"
  "$wine" "$t" --gtest_brief=1
done

step "windows end-to-end tests (wine)"
# The handshake, the schema, the configuration and one resource's whole life.
DRELM_PROVIDER_RUNNER=$wine tests/terraform/run.sh "$PWD/build/windows" \
  -run '^(TestHandshakeAndSchemaOverMutualTLS|TestSchema|TestSettingsFromBlockAndEnvironment|TestConfigurationErrors|TestDNSRecordLifecycle)$'
step "done"
