#!/usr/bin/env python3
"""Prints, ";"-separated for CMake, the area files of the API description that the given source
folders call: each area whose service header (swagger/generated/client/<group>/<area>_service.h)
or callers' header (.../<group>/<area>.h) they include, and every area that defines a model one of those refers to, followed to the end.

  used_areas.py --areas swagger/api SOURCE_DIR...

A build that links only the provider generates just these; what they leave out shows as a missing
header at compile time, never as a wrong answer."""
import argparse
import json
import os
import re
import sys

SERVICE = re.compile(r'#include\s+["<]swagger/generated/client/([a-z0-9_]+)/([a-z0-9_]+?)(?:_service)?\.h[">]')
# The headers of a group's own that name no area.
NOT_AREAS = ("_parameters", "_responses")
REF = re.compile(r'#/definitions/([^"]+)')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--areas", required=True)
    ap.add_argument("sources", nargs="+")
    args = ap.parse_args()

    defined_in, refs = {}, {}
    for fn in sorted(os.listdir(args.areas)):
        if not fn.endswith(".json"):
            continue
        stem = fn[:-5]
        path = os.path.join(args.areas, fn)
        try:
            with open(path) as f:
                text = f.read()
            doc = json.loads(text)
        except (OSError, ValueError) as e:
            sys.exit("used_areas: %s: %s" % (path, e))
        for name in doc.get("definitions", {}):
            defined_in.setdefault(name, stem)
        refs[stem] = set(REF.findall(text))

    wanted = set()
    for folder in args.sources:
        for dirpath, _, files in os.walk(folder):
            for fn in files:
                if fn.endswith((".cpp", ".h")):
                    with open(os.path.join(dirpath, fn), errors="replace") as f:
                        for group, name in SERVICE.findall(f.read()):
                            if not name.endswith(NOT_AREAS) and name not in (
                                    group + "_base", group + "_group", group + "_client"):
                                wanted.add(name)
    if not wanted:
        sys.exit("used_areas: no service header is included under " + ", ".join(args.sources))
    unknown = sorted(wanted - refs.keys())
    if unknown:
        sys.exit("used_areas: no area file for the service headers of: " + ", ".join(unknown))

    todo = list(wanted)
    while todo:
        for name in refs[todo.pop()]:
            stem = defined_in.get(name)
            # An undefined model is the generator's error to report, with its place.
            if stem is not None and stem not in wanted:
                wanted.add(stem)
                todo.append(stem)
    print(";".join(sorted(wanted)), end="")


if __name__ == "__main__":
    main()
