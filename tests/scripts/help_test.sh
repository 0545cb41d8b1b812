#!/usr/bin/env bash
# Every script a user runs (scripts/, bench/, tests/terraform/run.sh and cli/run.sh) answers -h
# and --help with its usage, the opening comment that names it, and exits 0 having done nothing
# else: each runs in an empty folder with only bash, sed and python3 on PATH and HOME pointing
# nowhere, so a script that went on to build, install or test would fail at its first command.
# A library of scripts/ or bench/, sourced and not run, is not executable and says so on its
# first line ("# Sourced by").
#   tests/scripts/help_test.sh REPO
set -uo pipefail
repo=$(cd "${1:?usage: help_test.sh REPO}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin" "$tmp/cwd"
ln -s "$(command -v bash)" "$tmp/bin/bash"
ln -s "$(command -v sed)" "$tmp/bin/sed"
# The interpreter itself, not a wrapper of it such as a version manager's shim.
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$tmp/bin/python3"

scripts=()
for f in "$repo"/scripts/*.sh "$repo"/bench/*.sh "$repo"/bench/*.py "$repo"/tests/terraform/run.sh "$repo"/tests/terraform/cli/run.sh; do
  if [[ -x $f ]]; then
    scripts+=("$f")
  elif [[ $f == *.sh ]] && head -1 "$f" | grep -q '^# Sourced by'; then
    continue
  elif [[ $f == "$repo"/scripts/* || $f == "$repo"/bench/* ]]; then
    # A library says so on its first line; anything else there is meant to be run.
    echo "FAIL ${f#"$repo"/}: neither executable nor a library that says '# Sourced by' first"
    failed=1
  fi
done

passed=0 failed=${failed:-0}
shopt -s nullglob dotglob
for f in "${scripts[@]}"; do
  name=${f#"$repo"/}
  for flag in -h --help; do
    out=$(cd "$tmp/cwd" && env -i PATH="$tmp/bin" HOME="$tmp/nohome" "$f" "$flag" 2>"$tmp/err")
    status=$?
    problem=
    if ((status != 0)); then
      problem="exit $status"
    elif [[ -s $tmp/err ]]; then
      problem="wrote to standard error"
    elif [[ $out != *"$name"* ]]; then
      problem="the usage does not name $name"
    elif left=("$tmp/cwd"/*) && ((${#left[@]})); then
      problem="left files behind"
    fi
    if [[ -n $problem ]]; then
      echo "FAIL $name $flag: $problem"
      sed 's/^/  stderr: /' "$tmp/err"
      printf '%s\n' "$out" | sed -n '1,5s/^/  stdout: /p'
      ((failed++))
      rm -rf "$tmp/cwd" && mkdir "$tmp/cwd"
    else
      ((passed++))
    fi
  done
done
((${#scripts[@]} > 0)) || { echo "FAIL no script found under $repo"; failed=1; }
echo "$passed passed, $failed failed"
((failed == 0))
