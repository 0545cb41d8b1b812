#!/usr/bin/env python3
"""Descriptions the generator must refuse, each with its one-line message (never a traceback).

Each case is a small description: a valid operation and model, changed in one place. Run with the
generator's path; exits non-zero and names the failing cases when a message differs."""
import contextlib
import copy
import importlib
import io
import json
import os
import sys
import tempfile

ROOT = {"swagger": "2.0", "info": {"title": "t", "version": "1"}, "basePath": "/api/1",
        "schemes": ["https"], "consumes": ["application/json"], "produces": ["application/json"]}


def op(**changes):
    o = {"operationId": "getA", "tags": ["admin"],
         "parameters": [{"name": "a_id", "in": "path", "type": "string", "required": True}],
         "responses": {"200": {"description": "ok", "schema": {"$ref": "#/definitions/A"}}}}
    o.update(changes)
    return o


def model(**props):
    p = {"b": {"type": "string"}}
    p.update(props)
    return {"type": "object", "properties": p}


def area(operation=None, models=None, path="/a/{a_id}", method="get"):
    a = {"paths": {path: {method: operation if operation is not None else op()}}}
    a["definitions"] = models if models is not None else {"A": model()}
    return a


def with_params(*params, **changes):
    return op(parameters=[{"name": "a_id", "in": "path", "type": "string", "required": True}] + list(params),
              **changes)


NOT_CAMEL = "the ID is not a name in camel case: set x-method-name"
CASES = [
    ("not valid JSON", {"a.json": '{"paths": {,}}'},
     'api/a.json: not valid JSON: Expecting property name enclosed in double quotes at line 1, column 12'),
    ("root not valid JSON", {"api.json": "{", "a.json": area()},
     "api.json: not valid JSON: Expecting property name enclosed in double quotes at line 1, column 2"),
    ("a key twice", {"a.json": '{"definitions": {"A": {}, "A": {}}}'},
     'api/a.json: not valid JSON: key "A" twice in one object'),
    ("an area that is not an object", {"a.json": "[]"}, "api/a.json: an area file must be a JSON object"),
    ("an unknown top-level key", {"a.json": dict(area(), parameters={})},
     "api/a.json: an area file: parameters is not supported"),
    ("default response",
     {"a.json": area(op(responses={"200": {"description": "ok"}, "default": {"description": "d"}}))},
     'api/a.json: operation getA: a "default" response is not supported: list each status'),
    ("dangling $ref in a response",
     {"a.json": area(op(responses={"200": {"description": "ok", "schema": {"$ref": "#/definitions/Gone"}}}))},
     "api/a.json: operation getA: response 200: $ref to unknown definition Gone"),
    ("dangling $ref in a model", {"a.json": area(models={"A": model(c={"$ref": "#/definitions/Gone"})})},
     "api/a.json: model A: property c: $ref to unknown definition Gone"),
    ("dangling $ref in a body",
     {"a.json": area(with_params({"name": "payload", "in": "body", "schema": {"type": "array",
                                                                             "items": {"$ref": "#/definitions/Gone"}}}))},
     "api/a.json: operation getA: parameter payload: $ref to unknown definition Gone"),
    ("operation ID twice", {"a.json": area(), "b.json": area(models={}, path="/b/{a_id}")},
     "api/b.json: operation getA: the ID is defined twice (also in api/a.json)"),
    ("path and method twice", {"a.json": area(), "b.json": area(op(operationId="getB"), models={})},
     "api/b.json: GET /a/{a_id} defined twice (also in api/a.json)"),
    ("model twice", {"a.json": area(), "b.json": {"definitions": {"A": model()}}},
     "api/b.json: model A defined twice (also in api/a.json)"),
    ("two tags", {"a.json": area(op(tags=["admin", "me"]))},
     'api/a.json: operation getA: exactly one tag of admin, alpha, customers, locations, logs, me, utilities '
     '(found ["admin", "me"])'),
    ("no tag", {"a.json": area(op(tags=[]))},
     "api/a.json: operation getA: exactly one tag of admin, alpha, customers, locations, logs, me, utilities "
     "(found [])"),
    ("unknown parameter place", {"a.json": area(with_params({"name": "c", "in": "cookie", "type": "string"}))},
     'api/a.json: operation getA: parameter c: unknown place "cookie" (path, query, header, body or formData)'),
    ("a header other than X-Fields",
     {"a.json": area(with_params({"name": "X-Request-ID", "in": "header", "type": "string"}))},
     "api/a.json: operation getA: parameter X-Request-ID: only the header X-Fields is supported"),
    ("no operationId", {"a.json": area(op(operationId=None))},
     "api/a.json: operation GET /a/{a_id}: no operationId"),
    ("snake-case ID without a method name", {"a.json": area(op(operationId="get_a"))},
     "api/a.json: operation get_a: " + NOT_CAMEL),
    ("a method name that is not a name", {"a.json": area(op(**{"x-method-name": "get-A"}))},
     "api/a.json: operation getA: x-method-name must be a name in upper camel case"),
    ("an unknown extension", {"a.json": area(op(**{"x-method": "GetA"}))},
     "api/a.json: operation getA: the operation: unknown extension x-method"),
    ("a status without a name", {"a.json": area(op(responses={"200": {"description": "ok"}, "418": {"description": "t"}}))},
     "api/a.json: operation getA: status 418 has no response name"),
    ("no success status", {"a.json": area(op(responses={"404": {"description": "n"}}))},
     "api/a.json: operation getA: no success status"),
    ("a download without produces",
     {"a.json": area(op(responses={"200": {"description": "ok", "schema": {"type": "file"}}}))},
     "api/a.json: operation getA: response 200: a download names its media types in produces"),
    ("a download on an error status",
     {"a.json": area(op(produces=["image/png"], responses={"200": {"description": "ok"},
                                                           "404": {"description": "n", "schema": {"type": "file"}}}))},
     "api/a.json: operation getA: response 404: a download on an error status"),
    ("an inline object response",
     {"a.json": area(op(responses={"200": {"description": "ok", "schema": {"type": "object"}}}))},
     "api/a.json: operation getA: response 200: an inline object schema: name it in definitions and use $ref"),
    ("a body not named payload",
     {"a.json": area(with_params({"name": "body", "in": "body", "schema": {"$ref": "#/definitions/A"}}))},
     'api/a.json: operation getA: parameter body: a body parameter is named "payload"'),
    ("two bodies",
     {"a.json": area(with_params({"name": "payload", "in": "body", "schema": {"$ref": "#/definitions/A"}},
                                 {"name": "payload", "in": "body", "schema": {"type": "string"}}))},
     "api/a.json: operation getA: parameter payload listed twice"),
    ("a text body with a model",
     {"a.json": area(with_params({"name": "payload", "in": "body", "schema": {"$ref": "#/definitions/A"}},
                                 consumes=["text/plain"]))},
     'api/a.json: operation getA: a text/plain body is {"type": "string"}'),
    ("a form field without a form type",
     {"a.json": area(with_params({"name": "logo", "in": "formData", "type": "string"}))},
     "api/a.json: operation getA: form parameters need application/x-www-form-urlencoded or "
     "multipart/form-data in consumes"),
    ("a file without multipart",
     {"a.json": area(with_params({"name": "pdf", "in": "formData", "type": "file"},
                                 consumes=["application/x-www-form-urlencoded"]))},
     "api/a.json: operation getA: a file parameter needs multipart/form-data in consumes"),
    ("path placeholders differ", {"a.json": area(path="/a/{id}")},
     "api/a.json: operation getA: path placeholders and path parameters differ"),
    ("a default that does not fit",
     {"a.json": area(with_params({"name": "limit", "in": "query", "type": "integer", "default": "25"}))},
     'api/a.json: operation getA: parameter limit: default "25" does not fit the type'),
    ("a field clashing with a record method",
     {"a.json": area(with_params({"name": "timeout", "in": "query", "type": "integer"}))},
     "api/a.json: operation getA: parameter timeout: field Timeout clashes with a record method; set x-go-name"),
    ("a method name used twice",
     {"a.json": area(), "b.json": area(op(operationId="getB", **{"x-method-name": "GetA"}), models={},
                                       path="/b/{a_id}")},
     "api/b.json: operation getB: the method name GetA clashes"),
    ("an inline object property", {"a.json": area(models={"A": model(c={"type": "object", "properties": {}})})},
     "api/a.json: model A: property c: the schema: properties is not supported"),
    ("enum off text", {"a.json": area(models={"A": model(c={"type": "integer", "enum": [1, 2]})})},
     "api/a.json: model A: property c: enum only on text"),
    ("minimum off integers", {"a.json": area(models={"A": model(c={"type": "string", "minimum": 1})})},
     "api/a.json: model A: property c: minimum only on integers"),
    ("a named string format", {"a.json": area(models={"A": model(c={"type": "string", "format": "date-time"})})},
     'api/a.json: model A: property c: format "date-time" on type string is not supported'),
    ("an allOf of two", {"a.json": area(models={"A": model(c={"allOf": [{"$ref": "#/definitions/A"},
                                                                          {"$ref": "#/definitions/A"}]})})},
     "api/a.json: model A: property c: allOf must hold exactly one $ref"),
    ("x-order missing a key", {"a.json": area(models={"A": dict(model(c={"type": "string"}), **{"x-order": ["c"]})})},
     "api/a.json: model A: x-order must list every property once"),
    ("required that is no property", {"a.json": area(models={"A": dict(model(), required=["zz"])})},
     "api/a.json: model A: required zz is not a property"),
    ("a model that is no object", {"a.json": area(models={"A": {"type": "array", "items": {"type": "string"}}})},
     'api/a.json: model A: a model is an object (type "array")'),
    ("an unknown property extension", {"a.json": area(models={"A": model(c={"type": "string", "x-secrets": True})})},
     "api/a.json: model A: property c: the schema: unknown extension x-secrets"),
    ("a response secret mark beside its schema",
     {"a.json": area(op(responses={"200": {"description": "ok", "schema": {"type": "string"}, "x-secret": True}}))},
     "api/a.json: operation getA: response 200: x-secret on a response with a schema: the schema carries it"),
    ("a secret mark that is no flag", {"a.json": area(models={"A": model(c={"type": "string", "x-secret": "yes"})})},
     "api/a.json: model A: property c: x-secret must be true or false"),
    ("a secret mark on a path parameter",
     {"a.json": area(op(parameters=[{"name": "a_id", "in": "path", "type": "string", "required": True,
                                     "x-secret": True}]))},
     "api/a.json: operation getA: parameter a_id: x-secret only on query and form parameters (a body marks its schema)"),
    ("a secret mark on a file part",
     {"a.json": area(with_params({"name": "f", "in": "formData", "type": "file", "x-secret": True},
                                 consumes=["multipart/form-data"]))},
     "api/a.json: operation getA: parameter f: x-secret on a file part: its contents are never shown"),
    ("a secret mark inside a list's items",
     {"a.json": area(op(responses={"200": {"description": "ok", "schema": {
         "type": "array", "items": {"type": "string", "x-secret": True}}}}))},
     "api/a.json: operation getA: response 200: items: unknown extension x-secret"),
    ("a form the generator cannot read", {"a.json": area(op(parameters="a_id"))},
     "api/a.json: operation getA: parameters must be a list"),
]


def write(d, files):
    os.makedirs(os.path.join(d, "api"))
    root = files.get("api.json", ROOT)
    with open(os.path.join(d, "api.json"), "w") as f:
        f.write(root if isinstance(root, str) else json.dumps(root))
    for name, content in files.items():
        if name == "api.json":
            continue
        if isinstance(content, dict):
            content = copy.deepcopy(content)
            for methods in content.get("paths", {}).values():
                for o in methods.values():
                    if o.get("operationId", "") is None:
                        del o["operationId"]
            content = json.dumps(content)
        with open(os.path.join(d, "api", name), "w") as f:
            f.write(content)


def run(apigen, d):
    """The generator's main() in d: its exit code and what it wrote to standard error. Anything
    it lets escape (a traceback) is a failure of the case too."""
    err = io.StringIO()
    old = os.getcwd()
    os.chdir(d)
    try:
        sys.argv = ["apigen", "--root", "api.json", "--areas", "api", "--out", "out"]
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            code = apigen.main()
    except BaseException as e:  # noqa: B902 - a traceback is exactly what must not happen
        code, err = -1, io.StringIO("escaped: %s: %s" % (type(e).__name__, e))
    finally:
        os.chdir(old)
    return code, err.getvalue()


def main():
    # The generator under test, imported from where the build says it is.
    sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
    apigen = importlib.import_module(os.path.splitext(os.path.basename(sys.argv[1]))[0])
    failed = []
    for name, files, want in CASES:
        with tempfile.TemporaryDirectory() as d:
            write(d, files)
            code, got = run(apigen, d)
            if code != 1 or got != "apigen: %s\n" % want or os.path.exists(os.path.join(d, "out")):
                failed.append("%s:\n  want: apigen: %s\n  got (exit %d): %s" % (name, want, code, got.rstrip()))
    for f in failed:
        print(f)
    print("%d of %d refusals as expected" % (len(CASES) - len(failed), len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
