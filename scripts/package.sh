#!/usr/bin/env bash
# Packs the provider as a registry releases it, for the version of CMakeLists.txt, from the
# builds given (default build/release, and build/windows where it is configured): each is
# brought up to date first.
#   scripts/package.sh [--out DIR] [BUILD_DIR...]        DIR: default build/dist
# DIR/registry.terraform.io/drelm/try-ostwyn-cloud/ then holds
#   terraform-provider-try-ostwyn-cloud_<version>_<os>_<arch>.zip   one per build
#   terraform-provider-try-ostwyn-cloud_<version>_manifest.json     plugin protocol 5.0
#   terraform-provider-try-ostwyn-cloud_<version>_SHA256SUMS        of the zips and the manifest
#   index.json, <version>.json                                      the network mirror's answers
# so DIR serves as the path of a packed `filesystem_mirror` and, served over HTTPS, as the URL
# of a `network_mirror`. The zips' entries carry the commit's time (or SOURCE_DATE_EPOCH), so
# one build packs to the same bytes every time.
[[ ${1:-} == -h || ${1:-} == --help ]] && exec sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/dist
builds=()
while (($#)); do
  case $1 in
  --out) out=${2:?--out needs a folder}; shift 2 ;;
  -*) echo "usage: scripts/package.sh [--out DIR] [BUILD_DIR...]" >&2; exit 2 ;;
  *) builds+=("$1"); shift ;;
  esac
done
if ((${#builds[@]} == 0)); then
  builds=(build/release)
  [[ -f build/windows/CMakeCache.txt ]] && builds+=(build/windows)
fi
name=terraform-provider-try-ostwyn-cloud
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for i in "${!builds[@]}"; do
  b=${builds[i]}
  if [[ ! -f $b/CMakeCache.txt ]]; then
    echo "package.sh: $b is not configured: cmake --preset release (or windows) first" >&2
    exit 1
  fi
  cmake --build "$b" --target "$name" >"$stage/build.log" 2>&1 ||
    { tail -40 "$stage/build.log" >&2; echo "package.sh: the build in $b failed" >&2; exit 1; }
  # The install component knows the version and the platform's name as Terraform spells it.
  cmake --install "$b" --component terraform-plugin --prefix "$stage/$i" >/dev/null
done
rm "$stage/build.log"

mkdir -p "$out"
out=$(cd "$out" && pwd)
python3 - "$stage" "$out" "$name" "$epoch" <<'EOF'
import base64, hashlib, json, os, sys, time, zipfile

stage, out, name, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
addr = ("registry.terraform.io", "drelm", "try-ostwyn-cloud")
found = {}  # (version, platform) -> binary
for build in sorted(os.listdir(stage)):
    root = os.path.join(stage, build, *addr)
    for version in os.listdir(root):
        for platform in os.listdir(os.path.join(root, version)):
            d = os.path.join(root, version, platform)
            (binary,) = os.listdir(d)
            found[(version, platform)] = os.path.join(d, binary)
versions = {v for v, _ in found}
if len(versions) != 1:
    sys.exit(f"package.sh: the builds are of versions {sorted(versions)}, not of one")
(version,) = versions

dest = os.path.join(out, *addr)
os.makedirs(dest, exist_ok=True)
stamp = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
for (_, platform), binary in sorted(found.items()):
    zname = os.path.join(dest, f"{name}_{version}_{platform}.zip")
    entry = zipfile.ZipInfo(os.path.basename(binary), date_time=stamp)
    entry.create_system = 3  # Unix, so that the mode below is read
    entry.external_attr = 0o100755 << 16
    entry.compress_type = zipfile.ZIP_DEFLATED
    with open(binary, "rb") as f, zipfile.ZipFile(zname + ".tmp", "w") as z:
        z.writestr(entry, f.read(), compresslevel=9)
    os.replace(zname + ".tmp", zname)

def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()

def h1(path):
    # Terraform's hash of a package: SHA-256 over the sorted "<sha256>  <name>" lines of the
    # files inside it.
    with zipfile.ZipFile(path) as z:
        lines = "".join(f"{hashlib.sha256(z.read(n)).hexdigest()}  {n}\n"
                        for n in sorted(i.filename for i in z.infolist() if not i.is_dir()))
    return "h1:" + base64.b64encode(hashlib.sha256(lines.encode()).digest()).decode()

def write(fname, text):
    with open(os.path.join(dest, fname), "w") as f:
        f.write(text)

# The folder's zips of this version, those of a platform packed by an earlier run included.
prefix = f"{name}_{version}_"
zips = sorted(f for f in os.listdir(dest) if f.startswith(prefix) and f.endswith(".zip"))
archives = {z[len(prefix):-len(".zip")]: {"url": z, "hashes": [h1(os.path.join(dest, z)), "zh:" + sha256(os.path.join(dest, z))]}
            for z in zips}
manifest = prefix + "manifest.json"
write(manifest, json.dumps({"version": 1, "metadata": {"protocol_versions": ["5.0"]}}, indent=2) + "\n")
write(prefix + "SHA256SUMS", "".join(f"{sha256(os.path.join(dest, f))}  {f}\n" for f in sorted(zips + [manifest])))
index = os.path.join(dest, "index.json")
known = json.load(open(index)).get("versions", {}) if os.path.exists(index) else {}
known[version] = {}
write("index.json", json.dumps({"versions": dict(sorted(known.items()))}, indent=2) + "\n")
write(f"{version}.json", json.dumps({"archives": archives}, indent=2) + "\n")
for platform, a in archives.items():
    print(f"package.sh: {os.path.join(dest, a['url'])}  {a['hashes'][0]}")
print(f"package.sh: {out} serves as a filesystem_mirror path or, over HTTPS, a network_mirror URL")
EOF
