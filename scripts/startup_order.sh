#!/usr/bin/env bash
# Regenerates cmake/startup.order, the order in which the linker lays out the provider's code:
# every function of the binary that runs from exec to the first schema answer, first those up
# to the GetSchema handler, then the rest of that start (the answer's encoding and the teardown
# after it). It profiles one start under callgrind, driven as Terraform drives it by the
# start-up bench's client. Needs valgrind (Debian package `valgrind`); run it after a change
# that moves much of the start-up path, then rebuild. A stale file only costs locality.
#   scripts/startup_order.sh [BUILD_DIR (default build/release)]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
bin=$build/terraform-provider-try-ostwyn-cloud
command -v valgrind >/dev/null || { echo "startup_order: needs valgrind (apt-get install valgrind)" >&2; exit 1; }
[[ -f $build/startup_order_inputs.txt ]] || { echo "startup_order: $build does not lay out its code by cmake/startup.order" >&2; exit 1; }
[[ -x $build/bench-go/startup ]] || "$repo/bench/plugin_startup.sh" "$build" 1 >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The bench's client starts one binary: this one runs the provider under callgrind, which
# writes one part up to the GetSchema handler and one with the rest as the provider exits.
# The threads' timing varies what runs (a poller's wake-up, a retry): three starts are merged.
cat >"$tmp/provider" <<SH
#!/bin/sh
exec valgrind --tool=callgrind --demangle=no --log-file="$tmp/valgrind.log" \
  --callgrind-out-file="$tmp/callgrind.\$\$" \
  --dump-after='_ZN3sdk6plugin12_GLOBAL__N_115ProviderService9GetSchema*' "$bin"
SH
chmod +x "$tmp/provider"
"$build/bench-go/startup" -n 3 "$tmp/provider" >/dev/null
parts=("$tmp"/callgrind.*.1)
[[ -s ${parts[0]} && ${#parts[@]} -eq 3 ]] || { echo "startup_order: no profile up to the first schema" >&2; cat "$tmp/valgrind.log" >&2; exit 1; }

out=$repo/cmake/startup.order
{
  echo "# Functions of the provider that run from exec to the first schema, laid out first in"
  echo "# this order: those up to the GetSchema handler, then the rest of that start, each part"
  echo "# sorted. Made by scripts/startup_order.sh; do not edit by hand."
  # The profile cannot tell apart local functions that share a name (a clone such as
  # "….isra.0" of a library function, in many objects), and the linker moves every section
  # that defines a listed name. That costs nothing where each function has a section of its
  # own, but a name also defined in an archive's object would pull that object's whole text,
  # most of which never runs: such names are left out (their callers' sections are listed).
  # Static constructors and cold parts have sections of their own even there.
  nm --defined-only "$bin" | awk 'NF == 3 { print $3 }' | sort | uniq -c >"$tmp/binary-names"
  tr '\n' '\0' <"$build/startup_order_inputs.txt" | xargs -0 nm --defined-only 2>/dev/null |
    awk 'NF == 3 { print $3 }' | sort | uniq -c >"$tmp/sectioned-names"
  awk 'FNR == NR { own[$2] = $1; next }
       $1 > 1 && own[$2] < $1 && $2 !~ /^_GLOBAL__sub_I_|\.cold$/ { print $2 }' \
    "$tmp/sectioned-names" "$tmp/binary-names" >"$tmp/shared-names"
  # callgrind's compressed names: "(id) name" defines an id, "(id)" alone repeats it, apart
  # for objects and functions; a function's object is the last "ob=" before it. Recursion levels ('2) name the same symbol.
  awk -v bin="$bin" '
    function name(kind, s,   id) {
      if (!match(s, /^\([0-9]+\)/)) return s
      id = substr(s, 2, RLENGTH - 2)
      if (length(s) > RLENGTH) seen[FILENAME, kind, id] = substr(s, RLENGTH + 2)
      return seen[FILENAME, kind, id]
    }
    FILENAME ~ /shared-names$/ { shared[$0] = 1; next }
    FNR == 1 { ob = "" }
    /^ob=/ { ob = name("ob", substr($0, 4)); next }
    /^cob=/ { name("ob", substr($0, 5)); next }
    /^cfn=/ { name("fn", substr($0, 5)); next }
    /^fn=/ {
      fn = name("fn", substr($0, 4))
      if (ob != bin) next
      sub(/\x27[0-9]+$/, "", fn)
      if (fn ~ /^0x/ || fn ~ /^\(below main\)/ || (fn in shared) || (fn in listed)) next
      listed[fn] = 1
      print (FILENAME ~ /\.1$/ ? 1 : 2) "\t" fn
    }' "$tmp/shared-names" "${parts[@]}" "${parts[@]%.1}" |
    # Within each part the order matters little: sorted, a new profile changes only the
    # lines that did.
    LC_ALL=C sort -t "$(printf '\t')" -k1,1n -k2,2 | cut -f2
} >"$out"
echo "startup_order: $(grep -vc '^#' "$out") functions in ${out#"$repo"/}"
