#!/usr/bin/env bash
# Checks that a build does not depend on where the checkout lies, so that two checkouts of one
# commit build the same bytes and a team can share one lock file:
#   scripts/check_reproducible.sh BUILD_DIR
# 1. the provider binary of BUILD_DIR holds no absolute path of this checkout (nor, on Linux,
#    of the folder where scripts/linux_deps.sh built libcurl);
# 2. the plugin host's TLS code (whose OpenSSL calls record their source file) and the core
#    context, compiled with BUILD_DIR's own commands as seen from two other paths to this
#    checkout, of different lengths, give the same objects byte for byte. That takes seconds;
#    building the whole binary in a second checkout would take the full build again.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: scripts/check_reproducible.sh BUILD_DIR}" && pwd)
. scripts/build_env.sh
fail() { echo "check_reproducible.sh: $*" >&2; exit 1; }

bin=
for b in "$build"/terraform-provider-try-ostwyn-cloud{,.exe}; do
  [[ -f $b ]] && bin=$b
done
[[ -n $bin ]] || fail "no provider binary in $build"
paths=("$PWD")
[[ $(pwd -P) != "$PWD" ]] && paths+=("$(pwd -P)")
# The static libcurl of scripts/linux_deps.sh is built under the user's cache folder.
[[ $bin != *.exe ]] && paths+=("${DRELM_LINUX_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drelm-linux-deps}")
for path in "${paths[@]}"; do
  if grep -qaF "$path/" "$bin"; then
    fail "$bin holds the path $path:"$'\n'"$(grep -aoF "$path/" "$bin" | sort -u | head -3)"
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ln -s "$(pwd -P)" "$tmp/a"
ln -s "$(pwd -P)" "$tmp/a-second-checkout-elsewhere"
# One line per compile: the alias, the folder to run in, the command, each path of the
# checkout in them moved under the alias.
python3 - "$build/compile_commands.json" "$(pwd -P)" "$tmp" >"$tmp/commands" <<'EOF'
import json, shlex, sys
commands, root, tmp = sys.argv[1], sys.argv[2], sys.argv[3]
wanted = ("/sdk/plugin/tls.cpp", "/sdk/core/context.cpp")
n = 0
for e in json.load(open(commands)):
    if not e["file"].startswith(root + "/") or not any(w in e["file"] for w in wanted):
        continue
    args = shlex.split(e["command"])
    out = args.index("-o")
    for alias in ("a", "a-second-checkout-elsewhere"):
        at = f"{tmp}/{alias}"
        moved = [a.replace(root + "/", at + "/") for a in args]
        moved[out + 1] = f"{tmp}/{alias}@{e['file'][len(root) + 1:].replace('/', '_')}.o"
        print(shlex.quote(e["directory"].replace(root, at, 1)), shlex.join(moved))
    n += 1
if n < 2:
    sys.exit(f"check_reproducible.sh: {commands} has no commands for {wanted}")
EOF
# Each from its folder as the alias names it, so that the compiler sees that path as its own.
xargs -P "$jobs" -L 1 sh -c 'cd "$0" && PWD=$0 && export PWD && exec "$@"' <"$tmp/commands" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log" >&2; fail "a compile failed"; }
count=0
for o in "$tmp"/a@*.o; do
  source=${o##*/a@}
  cmp -s "$o" "$tmp/a-second-checkout-elsewhere@$source" ||
    fail "the objects of ${source%.o} differ between two paths to one checkout"
  count=$((count + 1))
done
echo "check_reproducible.sh: none of ${paths[*]} in $bin; $count objects alike from two paths"
