#!/usr/bin/env python3
"""Multiplies the API description of a scratch copy of the repository, to measure the build at
the size the whole API will have.

  bench/api_scale.py REPO_COPY [COPIES]     # default 10: the areas as they are plus 9 copies

Every area file swagger/api/<area>.json gets COPIES-1 siblings <area>_copyN.json in which every
operation ID, method name, response-name stem, path and model name carries the suffix N, so
nothing collides; the inventory tables under tests/api/inventory get the same copies. Run it only
on a copy: it writes into the tree it is given.
"""
import json
import os
import re
import sys


def suffix_id(name, n):
    # snake_case IDs stay snake case; the others get an upper-camel word.
    return "%s_copy%d" % (name, n) if "_" in name and name.lower() == name else "%sCopy%d" % (name, n)


def rename_models(node, names, n):
    if isinstance(node, dict):
        out = {}
        for k, v in node.items():
            if k == "$ref" and isinstance(v, str) and v.startswith("#/definitions/"):
                target = v[len("#/definitions/"):]
                out[k] = "#/definitions/%sCopy%d" % (target, n) if target in names else v
            else:
                out[k] = rename_models(v, names, n)
        return out
    if isinstance(node, list):
        return [rename_models(v, names, n) for v in node]
    return node


def copy_area(area, names, n):
    area = rename_models(area, names, n)
    if "definitions" in area:
        area["definitions"] = {"%sCopy%d" % (k, n): v for k, v in area["definitions"].items()}
    paths = {}
    for p, methods in area.get("paths", {}).items():
        for op in methods.values():
            if not isinstance(op, dict):
                continue
            for key in ("operationId", "x-method-name", "x-error-name"):
                if key in op:
                    op[key] = suffix_id(op[key], n)
        paths["/copy%d%s" % (n, p)] = methods
    if "paths" in area:
        area["paths"] = paths
    return area


def copy_inventory(text, names, n):
    out = []
    for line in text.splitlines():
        cols = line.split("\t")
        if cols[0] == "op" and len(cols) > 3:
            cols[1] = suffix_id(cols[1], n)
            cols[3] = "/copy%d%s" % (n, cols[3])
        elif cols[0] == "model" and len(cols) > 1 and cols[1] in names:
            cols[1] = "%sCopy%d" % (cols[1], n)
        out.append("\t".join(cols))
    return "".join(line + "\n" for line in out)


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip("\n"))
        return 0
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    repo = sys.argv[1]
    copies = int(sys.argv[2]) if len(sys.argv) == 3 else 10
    areas_dir = os.path.join(repo, "swagger", "api")
    inv_dir = os.path.join(repo, "tests", "api", "inventory")
    areas = {}
    for fn in sorted(os.listdir(areas_dir)):
        if fn.endswith(".json") and not re.search(r"_copy\d+\.json$", fn):
            with open(os.path.join(areas_dir, fn)) as f:
                areas[fn[:-5]] = json.load(f)
    names = set()
    for area in areas.values():
        names.update(area.get("definitions", {}))
    for n in range(1, copies):
        for stem, area in areas.items():
            with open(os.path.join(areas_dir, "%s_copy%d.json" % (stem, n)), "w") as f:
                json.dump(copy_area(json.loads(json.dumps(area)), names, n), f, indent=1)
            inv = os.path.join(inv_dir, stem + ".tsv")
            if os.path.exists(inv):
                with open(inv) as f:
                    text = f.read()
                with open(os.path.join(inv_dir, "%s_copy%d.tsv" % (stem, n)), "w") as f:
                    f.write(copy_inventory(text, names, n))
    print("api_scale: %d area files, %d copies each" % (len(areas), copies - 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
