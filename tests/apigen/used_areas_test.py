#!/usr/bin/env python3
"""The areas a build that links only the provider generates: those whose service or callers'
headers the sources include, closed over the models they refer to, and clear refusals. Run with the path of
tools/apigen/used_areas.py; exits non-zero naming the failing cases."""
import json
import os
import subprocess
import sys
import tempfile


def ref(name):
    return {"$ref": "#/definitions/" + name}


# a calls an operation answering M1 (defined in b), whose field is M2 (defined in c); c refers
# back to M1, so the walk meets a cycle; d is called by nobody.
AREAS = {
    "a": {"paths": {"/a": {"get": {"operationId": "getA", "responses": {"200": {"schema": ref("M1")}}}}}},
    "b": {"definitions": {"M1": {"type": "object", "properties": {"m2": ref("M2")}}}},
    "c": {"definitions": {"M2": {"type": "object", "properties": {"back": ref("M1")}}}},
    "d": {"definitions": {"M3": {"type": "object"}}},
    "e": {"paths": {"/e": {"get": {"operationId": "getE", "responses": {"200": {"schema": ref("Gone")}}}}}},
}

CASES = [
    # name, source text, wanted output or ("error", text the message must hold)
    ("closed over models and a cycle", '#include "swagger/generated/client/customers/a_service.h"\n', "a;b;c"),
    ("angle brackets, two groups", "#include <swagger/generated/client/alpha/d_service.h>\n"
     '#include "swagger/generated/client/customers/a_service.h"\n', "a;b;c;d"),
    ("an undefined model is left to the generator", '#include "swagger/generated/client/x/e_service.h"\n', "e"),
    ("a callers' header names its area; an operation's headers and the group's own name none",
     '#include "swagger/generated/client/customers/a.h"\n'
     '#include "swagger/generated/client/alpha/get_d_parameters.h"\n'
     '#include "swagger/generated/client/alpha/get_d_responses.h"\n'
     '#include "swagger/generated/client/alpha/alpha_group.h"\n', "a;b;c"),
    ("only models included", '#include "swagger/generated/models/m1.h"\n', ("error", "no service header")),
    ("unknown area", '#include "swagger/generated/client/x/zz_service.h"\n', ("error", "zz")),
]


def main():
    tool = sys.argv[1]
    failed = []
    with tempfile.TemporaryDirectory() as tmp:
        areas = os.path.join(tmp, "api")
        os.mkdir(areas)
        for stem, doc in AREAS.items():
            with open(os.path.join(areas, stem + ".json"), "w") as f:
                json.dump(doc, f)
        for i, (name, text, want) in enumerate(CASES):
            src = os.path.join(tmp, "src%d" % i)
            os.mkdir(src)
            with open(os.path.join(src, "r.cpp"), "w") as f:
                f.write(text)
            r = subprocess.run([sys.executable, tool, "--areas", areas, src], capture_output=True, text=True)
            if isinstance(want, tuple):
                ok = r.returncode != 0 and want[1] in r.stderr and "Traceback" not in r.stderr
            else:
                ok = r.returncode == 0 and r.stdout == want
            if not ok:
                failed.append("%s: exit %d, out %r, err %r" % (name, r.returncode, r.stdout, r.stderr))
    for f in failed:
        print("FAIL " + f)
    print("%d passed, %d failed" % (len(CASES) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
