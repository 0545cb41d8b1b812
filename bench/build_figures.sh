#!/usr/bin/env bash
# Build figures for the whole API, on a scratch clone of this repository whose description holds
# every area file several times under new names (bench/api_scale.py). Nothing here is committed.
#   [COPIES=N] bench/build_figures.sh SCRATCH_DIR [clean] [rebuild] [size] [ci]   (default: all)
#   COPIES: how many times the description appears (default: enough for 620 operations, about
#   the whole API's 601; COPIES=1 measures the description as it stands)
#     clean    the generated library from nothing, per configuration, at -j2 (ccache off)
#     rebuild  the default target after adding one operation and after changing one model,
#              at -j8 and at -j2, with what ninja rebuilt
#     size     the release binary
#     ci       .ci/run in a second fresh clone with JOBS=2 and an empty ccache directory, then
#              once more in a third clone with that cache
#   TREE=DIR: rebuild and size in that checkout and its build/release instead of a scaled clone
#   (COPIES=1 only; its swagger/api must have no changes of its own, the phase restores it): a
#   worktree that is already built spares the starting build.
# Each figure is printed with the machine's load average before and after, since the cores are
# shared: a wall time under load says less than the CPU time and the rebuild counts beside it.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:?usage: build_figures.sh SCRATCH_DIR [clean] [rebuild] [size] [ci]}
shift
phases=("$@")
((${#phases[@]})) || phases=(clean rebuild size ci)
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

load() { cut -d' ' -f1-3 /proc/loadavg; }
say() { printf '%-58s %s\n' "$1" "$2"; }

# timed LABEL CMD...: runs CMD, prints wall and CPU seconds (children included) and the load.
timed() {
  local label=$1 before t0 t1 cpu
  shift
  before=$(load)
  t0=$(date +%s.%N)
  /usr/bin/time -o "$scratch/time.out" -f '%U %S' "$@" >"$scratch/last.log" 2>&1 ||
    { tail -30 "$scratch/last.log"; exit 1; }
  t1=$(date +%s.%N)
  cpu=$(tail -1 "$scratch/time.out")
  say "$label" "$(awk -v a="$t0" -v b="$t1" -v c="$cpu" \
    'BEGIN{split(c,x," "); printf "%6.1f s wall %7.1f s cpu", b-a, x[1]+x[2]}') (load $before -> $(load))"
}

# rebuilt: what the last ninja run compiled and linked, from its output.
rebuilt() {
  local log=$scratch/last.log
  printf '    rebuilt: %s unity batches, %s single files, %s links, %s other steps\n' \
    "$(grep -c 'Building CXX object .*drelm_api\.dir/batches/api_' "$log" || true)" \
    "$(grep 'Building CXX object' "$log" | grep -vc 'drelm_api\.dir/batches/api_' || true)" \
    "$(grep -c 'Linking' "$log" || true)" \
    "$(grep -E '^\[[0-9]+/[0-9]+\]' "$log" | grep -vcE 'Building CXX|Linking' || true)"
}

# slowest FROM: the longest steps ninja logged after line FROM of build/release/.ninja_log (a
# step's time is wall time, stretched by the load as much as the total).
# The outputs of one step share its command hash: named once.
slowest() {
  tail -n +"$(($1 + 1))" build/release/.ninja_log |
    awk -F'\t' '!seen[$5]++ {printf "      %6.1f s  %s\n", ($2 - $1) / 1000, $4}' | sort -rn | head -8
}
# Compacted first, so that ninja does not rewrite the log during the build that follows.
logged() {
  ninja -C build/release -t recompact >/dev/null
  wc -l <build/release/.ninja_log
}

# A clone of this worktree's HEAD, scaled.
prepare() {  # prepare DIR
  rm -rf "$1"
  git clone -q --no-hardlinks "$here" "$1"
  python3 "$here/bench/api_scale.py" "$1" "$copies" >/dev/null
}

ops=$(python3 "$here/tools/apigen/apigen.py" --root "$here/swagger/api.json" --areas "$here/swagger/api" \
  --out /dev/null --list | tr ';' '\n' | grep -c '_parameters\.cpp$')
copies=${COPIES:-$(((620 + ops - 1) / ops))}

src=$scratch/scaled
if [[ -n ${TREE:-} ]]; then
  src=$(cd "$TREE" && pwd)
  [[ $copies == 1 ]] || { echo "build_figures.sh: TREE needs COPIES=1" >&2; exit 2; }
  for phase in "${phases[@]}"; do
    [[ $phase == rebuild || $phase == size ]] ||
      { echo "build_figures.sh: TREE measures only rebuild and size" >&2; exit 2; }
  done
  git -C "$src" diff --quiet -- swagger/api ||
    { echo "build_figures.sh: $src/swagger/api has changes" >&2; exit 2; }
elif [[ ! -d $src/.git ]]; then
  prepare "$src"
fi
cd "$src"
list=$(python3 tools/apigen/apigen.py --root swagger/api.json --areas swagger/api --out /dev/null --list |
  tr ';' '\n')
say "description, $copies times" "$(grep -c '_parameters\.cpp$' <<<"$list") operations, \
$(grep -c '^/dev/null/models/.*\.cpp$' <<<"$list") models, $(grep -c '\.cpp$' <<<"$list") generated sources"

for phase in "${phases[@]}"; do
  case $phase in
  clean)
    for preset in release asan; do
      rm -rf "build/$preset"
      CCACHE_DISABLE=1 cmake --preset "$preset" >/dev/null
      CCACHE_DISABLE=1 cmake --build --preset "$preset" -j2 --target sdk_openapi \
        >/dev/null
      CCACHE_DISABLE=1 timed "clean drelm_api, $preset, -j2" cmake --build --preset "$preset" -j2 \
        --target drelm_api
    done
    ;;
  rebuild)
    # The starting build may come from the cache; only the rebuilds measured below may not.
    (. scripts/build_env.sh && cmake --preset release "${cmake_launcher[@]}" >/dev/null &&
      cmake --build --preset release -j4 >/dev/null)
    n=0
    for j in 8 2; do
      n=$((n + 1))
      python3 - "$n" <<'PY'
import json, sys
n = sys.argv[1]
import glob
p = sorted(glob.glob("swagger/api/disks*.json"))[-1]
area = json.load(open(p))
path, methods = next(iter(sorted(area["paths"].items())))
method, op = next(iter(methods.items()))
op = json.loads(json.dumps(op))
op["operationId"] = op["operationId"] + "Added%s" % n
op.pop("x-method-name", None)
op.pop("x-error-name", None)
area["paths"]["%s/added%s" % (path, n)] = {method: op}
json.dump(area, open(p, "w"), indent=1)
PY
      from=$(logged)
      CCACHE_DISABLE=1 timed "rebuild after adding one operation, -j$j" cmake --build --preset release -j$j
      rebuilt
      slowest "$from"
    done
    for j in 8 2; do
      python3 - "$j" <<'PY'
import json, sys
import glob
p = sorted(glob.glob("swagger/api/machines*.json"))[-1 if sys.argv[1] == "8" else 0]
area = json.load(open(p))
name = sorted(area["definitions"])[0 if sys.argv[1] == "8" else 1]
area["definitions"][name].setdefault("properties", {})["added_note"] = {"type": "string"}
json.dump(area, open(p, "w"), indent=1)
PY
      from=$(logged)
      CCACHE_DISABLE=1 timed "rebuild after changing one model, -j$j" cmake --build --preset release -j$j
      rebuilt
      slowest "$from"
    done
    git checkout -q -- swagger/api
    ;;
  size)
    [[ -f build/release/terraform-provider-try-ostwyn-cloud ]] ||
      { cmake --preset release >/dev/null && cmake --build --preset release -j4 >/dev/null; }
    bin=build/release/terraform-provider-try-ostwyn-cloud
    say "release binary" "$(stat -c %s "$bin") bytes, $(size "$bin" | awk 'NR==2{print $1}') bytes text"
    strip -o "$scratch/stripped" "$bin"
    say "release binary, stripped" "$(stat -c %s "$scratch/stripped") bytes"
    ;;
  ci)
    mkdir -p "$scratch/ccache"
    rm -rf "$scratch/ccache"/*
    for run in cold warm; do
      prepare "$scratch/ci-$run"
      CCACHE_DIR=$scratch/ccache JOBS=2 timed ".ci/run, JOBS=2, $run ccache" "$scratch/ci-$run/.ci/run"
      grep -E '^test\.sh: ' "$scratch/last.log" | sed 's/^/    /'
      rm -rf "$scratch/ci-$run"
    done
    ;;
  *)
    echo "build_figures.sh: unknown phase $phase" >&2
    exit 2
    ;;
  esac
done
