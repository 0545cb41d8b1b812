#!/usr/bin/env bash
# Every start-up, decode, apply and refresh figure in one run, as one table: ours, the Go
# reference, the ratio and the goal. Builds what it needs in the release tree first. The
# machine's load is printed before and after: on a shared machine read the ratios, which one run
# keeps fair.
#   bench/run.sh [BUILD_DIR (default build/release)] [start-up runs (default 20)]
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
build=${1:-$repo/build/release}
runs=${2:-20}
scripts/linux_deps.sh >/dev/null  # the static libcurl the build links (cached per machine)
if [[ ! -f $build/build.ninja ]]; then
  . scripts/build_env.sh
  cmake --preset release "${cmake_launcher[@]}" >/dev/null
fi
cmake --build "$build" --target terraform-provider-try-ostwyn-cloud api_bench >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average before: $(load) ($(nproc) cores)"
bench/plugin_startup.sh "$build" "$runs" | tee "$tmp/startup"
bench/api_decode.sh "$build" | tee "$tmp/decode"
bench/machine_rows.sh "$build" 3 | tee "$tmp/rows"
# The median of five applies: the figure of one swings with the load. The apply's floor is the
# same binary pinned to one CPU (no wakeup crosses CPUs), its applies alternated with ours so that
# the load swings on both alike.
pinned=
if command -v taskset >/dev/null; then
  pinned=$tmp/pinned-provider
  printf '#!/bin/sh\nexec taskset -c %s %q "$@"\n' "$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')" \
    "$(cd "$build" && pwd)/terraform-provider-try-ostwyn-cloud" >"$pinned"
  chmod +x "$pinned"
fi
DRELM_PEER_PROVIDER=$pinned bench/resources_apply.sh "$build" 5 | tee "$tmp/apply"
bench/resources_refresh.sh "$build" "" 3 | tee "$tmp/refresh"
echo "load average after: $(load)"
echo

python3 - "$tmp" "$pinned" <<'EOF'
import re, sys
d, pinned = sys.argv[1], sys.argv[2]
text = lambda n: open(f"{d}/{n}").read()

rows = [l.split() for l in text("startup").splitlines()[1:4]]
ours, ref = [[float(x) for x in r[1:4]] for r in rows[:2]]
# The floor (a static program that makes the key and certificate and listens) has a handshake
# time and its RSS then; without a C compiler's static OpenSSL there is none.
floor = None
if len(rows) > 2 and rows[2][0] == "startup-floor":
    floor = (float(rows[2][1]), float(rows[2][3]))
m = re.search(r"ours ([\d.]+) ms, Go encoding/json ([\d.]+) ms", text("decode"))
dec_ours, dec_go = float(m.group(1)), float(m.group(2))
m = re.search(r"every field ([\d.]+) ms", text("decode"))
dec_floor = float(m.group(1)) if m else None
m = re.search(r"CPU ours ([\d.]+) ms, peer (\w+) ([\d.]+) ms", text("decode"))
dec_cpu, peer, dec_peer = float(m.group(1)), m.group(2), float(m.group(3))
m = re.search(r"per row ours (\d+) B, Go encoding/json (\d+) B", text("rows"))
row_ours, row_go = float(m.group(1)), float(m.group(2))
metric = lambda unit: float(re.search(r"([\d.]+) " + re.escape(unit), text("apply")).group(1))
cpu_ms, rss = metric("provider-cpu-us/resource") / 1000, metric("peak-rss-MiB")
# The pinned peer's median over all the runs (Go's benchmark prints one of its first run before),
# as Go prints a duration.
m = pinned and re.findall(re.escape(pinned) + r", median of \d+ applies: wall \S+, provider CPU ([\d.]+)(µs|ms|s) per resource", text("apply"))
apply_floor = float(m[-1][0]) * {"µs": 1e-3, "ms": 1, "s": 1e3}[m[-1][1]] if m else None
m = re.search(r"median of \d+: \d+ requests, ([\d.]+) per object", text("refresh"))
plan_reads = float(m.group(1))
m = re.search(r"the delay adds ([\d.]+m?s), ([\d.]+)x the ([\d.]+m?s)", text("refresh"))
added, added_ratio, one_read = m.group(1), float(m.group(2)), m.group(3)

table = [
    ("exec to handshake line", f"{ours[0]:.1f} ms", f"{ref[0]:.1f} ms", ours[0] / ref[0], "<= 0.5", ours[0] / ref[0] <= 0.5),
    ("exec to first schema", f"{ours[1]:.1f} ms", f"{ref[1]:.1f} ms", ours[1] / ref[1], "<= 0.5", ours[1] / ref[1] <= 0.5),
    ("peak RSS at the first schema", f"{ours[2]:.1f} MiB", f"{ref[2]:.1f} MiB", ours[2] / ref[2], "<= 1.0", ours[2] / ref[2] <= 1.0),
    ("10 MB Cloudspaces decode", f"{dec_ours:.1f} ms", f"{dec_go:.1f} ms", dec_go / dec_ours, ">= 10x faster", dec_go / dec_ours >= 10),
    (f"that decode's CPU against {peer}", f"{dec_cpu:.1f} ms", f"{dec_peer:.1f} ms", dec_cpu / dec_peer, "<= 1.2", dec_cpu / dec_peer <= 1.2),
    ("peak memory per decoded machine row", f"{row_ours:.0f} B", f"{row_go:.0f} B", row_ours / row_go, "-", None),
    ("provider CPU per resource (apply)", f"{cpu_ms:.2f} ms", "-", None, "<= 0.5 ms", cpu_ms <= 0.5),
    ("peak RSS during that apply", f"{rss:.1f} MiB", "-", None, "<= 20 MiB", rss <= 20),
    ("requests per object, plan of those", f"{plan_reads:.2f}", "1.00", plan_reads, "<= 1.0", plan_reads <= 1.0),
    ("time 50 ms late answers add to it", added, one_read, added_ratio, "<= 1.2", added_ratio <= 1.2),
]
# What the figure would be at best, and ours against it: by the figure's name.
floors = {}
if floor:
    floors["exec to handshake line"] = (f"{floor[0]:.1f} ms", ours[0] / floor[0])
    floors["peak RSS at the first schema"] = (f"{floor[1]:.1f} MiB", ours[2] / floor[1])
if apply_floor:
    floors["provider CPU per resource (apply)"] = (f"{apply_floor:.2f} ms", cpu_ms / apply_floor)
if dec_floor:
    floors["10 MB Cloudspaces decode"] = (f"{dec_floor:.1f} ms", dec_ours / dec_floor)
print(f"| {'figure':<34} | {'ours':>10} | {'reference':>10} | {'ratio':>12} | {'goal':<13} | met | {'floor':>10} | {'x floor':>7} |")
print(f"|{'-'*36}|{'-'*12}|{'-'*12}|{'-'*14}|{'-'*15}|-----|{'-'*12}|{'-'*9}|")
for name, o, r, ratio, goal, met in table:
    rs = "-" if ratio is None else (f"{ratio:.2f}x faster" if "faster" in goal else f"{ratio:.2f}")
    fl, fr = floors.get(name, ("-", None))
    frs = "-" if fr is None else f"{fr:.2f}"
    print(f"| {name:<34} | {o:>10} | {r:>10} | {rs:>12} | {goal:<13} | {'-' if met is None else 'yes' if met else 'no':<3} | {fl:>10} | {frs:>7} |")
print("The floor of the start-up is a static program that makes the same key and certificate and")
print("listens; its RSS is at its handshake line, the last it has.")
print("The apply's floor is the same apply with the provider pinned to one CPU, run in turn with ours.")
print("The floor of the decode is simdjson's On Demand parser visiting every field of the same document.")
EOF
