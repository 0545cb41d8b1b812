#!/usr/bin/env python3
"""Turns the API description (swagger/api.json and swagger/api/*.json) into the C++ client.

Output, under --out: client/cloud_api.h (the root), client/api_client.{h,cpp} (the whole client),
per group client/<group>/<group>_{base,group,client}.h and <group>_client.cpp, per area file
holding operations of the group client/<group>/<area>_service.{h,cpp}, per operation
client/<group>/<op>_{parameters,responses}.{h,cpp}, and models/<model>.{h,cpp}. Models are a
struct plus a static field table; operations a params struct, a reader and typed responses; the
generic codec and the operation runtime (sdk/openapi/operation.h) live in sdk/openapi, so the
generator writes only code. inventory/<area>.tsv lists, per area file, the operations and
models generated from it (tests/api/inventory/ holds the expected tables in the same format).

--list prints the files that would be written (";"-separated, for CMake) and writes nothing;
--list-file F writes the files as usual and that same list into F.
--model-sources STEM,... prints the sources that a program using only those models needs, and
writes nothing.
Files whose content did not change are not rewritten, so a regeneration rebuilds only what
changed.
"""
import argparse
import json
import os
import re
import sys

GROUPS = ["admin", "alpha", "customers", "locations", "logs", "me", "utilities"]
STATUS_SUFFIX = {200: "OK", 201: "Created", 202: "Accepted", 204: "NoContent", 400: "BadRequest",
                 401: "Unauthorized", 403: "Forbidden", 404: "NotFound", 405: "MethodNotAllowed",
                 409: "Conflict", 422: "UnprocessableEntity", 500: "InternalServerError"}
INITIALISMS = set("ACL API ASCII CPU CSS DNS EOF GUID HTML HTTP HTTPS ID IP JSON LHS QPS RAM RHS RPC "
                  "SLA SMTP SQL SSH TCP TLS TTL UDP UI UID UUID URI URL UTF8 VM XML XMPP XSRF XSS".split())
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern false
float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq""".split())
# Names that Windows or C headers define as macros.
MACRO_NAMES = set("""DELETE ERROR IN OUT OPTIONAL CONST VOID BOOL TRUE FALSE NO_ERROR EOF NULL DOMAIN
OVERFLOW UNDERFLOW PASCAL CALLBACK GetObject GetMessage CreateFile CreateWindow SendMessage LoadImage
DrawText GetClassName PostMessage min max near far interface small errno stdin stdout stderr assert
unix linux""".split())
MODEL_METHODS = {"Validate", "ContextValidate", "MarshalBinary", "UnmarshalBinary", "info"}
PARAM_RESERVED = {"Timeout", "Context", "HTTPClient", "Defaults", "XFields", "WriteToRequest"}


class GenError(Exception):
    def __init__(self, msg, located=False):
        super().__init__(msg)
        self.located = located  # the message already names its file


# ---- names ----

def words(name):
    out = []
    for part in re.split(r"[_\-. ]+", name):
        out += re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z0-9]+|[A-Z]", part)
    return [w for w in out if w]


def go_name(wire):
    result = ""
    for w in words(wire):
        up = w.upper()
        result += up if up in INITIALISMS else w[0].upper() + w[1:]
    if not result:
        raise GenError("no field name for %r" % wire)
    return result


def snake(name):
    s = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", name)
    s = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", s)
    return re.sub(r"[^a-z0-9]+", "_", s.lower()).strip("_")


def safe_member(name, owner, extra=()):
    if name == owner or name in CPP_KEYWORDS or name in MACRO_NAMES or name in extra:
        return name + "_"
    return name


def file_stems(names):
    """Snake-case file stems, distinct even on a case-insensitive file system."""
    stems, used = {}, {}
    for n in sorted(names):
        base = snake(n)
        stem, k = base, 2
        while stem.lower() in used:
            stem, k = "%s_%d" % (base, k), k + 1
        used[stem.lower()] = n
        stems[n] = stem
    return stems


def cstr(s):
    return json.dumps(s, ensure_ascii=False)


# ---- the document ----

class DuplicateKey(ValueError):
    pass


def _no_duplicates(pairs):
    out = {}
    for k, v in pairs:
        if k in out:
            raise DuplicateKey("key %s twice in one object" % cstr(k))
        out[k] = v
    return out


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise GenError("%s: cannot be read: %s" % (path, getattr(e, "strerror", None) or e), located=True)
    try:
        return json.loads(text, object_pairs_hook=_no_duplicates)
    except json.JSONDecodeError as e:
        raise GenError("%s: not valid JSON: %s at line %d, column %d" % (path, e.msg, e.lineno, e.colno),
                       located=True)
    except DuplicateKey as e:
        raise GenError("%s: not valid JSON: %s" % (path, e), located=True)


def within(where, fn, *args, final=False):
    """Runs fn; a refusal (or any form it cannot read) names where it happened. The outermost
    call (final) names the file, and nothing adds to its message after that."""
    try:
        return fn(*args)
    except GenError as e:
        if e.located:
            raise
        raise GenError("%s: %s" % (where, e), located=final) from None
    except (KeyError, TypeError, AttributeError, ValueError, IndexError) as e:
        raise GenError("%s: a form the generator cannot read (%s: %s)" % (where, type(e).__name__, e),
                       located=final) from None


def at(where, fn, *args):
    return within(where, fn, *args, final=True)


def expect(cond, msg, *args):
    if not cond:
        raise GenError(msg % args if args else msg)


def secret_mark(obj):
    """x-secret: what the name does not tell, the description says (a secret to mask)."""
    v = obj.get("x-secret", False)
    expect(isinstance(v, bool), "x-secret must be true or false")
    return v


TEXT_KEYS = ("type", "format", "in", "collectionFormat", "description", "$ref")


def check_keys(obj, allowed, what):
    expect(isinstance(obj, dict), "%s must be a JSON object", what)
    for k in obj:
        if k not in allowed:
            if k.startswith("x-"):
                raise GenError("%s: unknown extension %s" % (what, k))
            raise GenError("%s: %s is not supported" % (what, k))
        if k in TEXT_KEYS:
            expect(isinstance(obj[k], str), "%s: %s must be a text", what, k)


HTTP_METHODS = ("get", "put", "post", "delete", "patch", "head", "options")
ROOT_KEYS = {"swagger", "info", "basePath", "schemes", "consumes", "produces", "tags", "host"}


def load(root_path, areas_dir):
    root = read_json(root_path)

    def check_root():
        check_keys(root, ROOT_KEYS, "the root")
        expect(root.get("swagger") == "2.0", "swagger must be \"2.0\"")
        for k in ("consumes", "produces", "schemes"):
            if k in root:
                media_list(root[k], k)
    at(root_path, check_root)
    try:
        names = sorted(os.listdir(areas_dir))
    except OSError as e:
        raise GenError("%s: cannot be listed: %s" % (areas_dir, e.strerror), located=True)
    ops, defs, def_src, path_src = [], {}, {}, {}
    for fn in names:
        if not fn.endswith(".json"):
            continue
        src = os.path.join(areas_dir, fn)
        area = read_json(src)

        def check_area():
            check_keys(area, {"paths", "definitions"}, "an area file")
            expect(isinstance(area.get("paths", {}), dict), "paths must be a JSON object")
            expect(isinstance(area.get("definitions", {}), dict), "definitions must be a JSON object")
        at(src, check_area)
        for p, methods in area.get("paths", {}).items():
            def check_path():
                expect(p.startswith("/"), "path %s does not start with /", cstr(p))
                check_keys(methods, HTTP_METHODS, "path %s" % p)
            at(src, check_path)
            for m, op in methods.items():
                key = (p, m)
                if key in path_src:
                    raise GenError("%s: %s %s defined twice (also in %s)" % (src, m.upper(), p, path_src[key]),
                                   located=True)
                path_src[key] = src
                ops.append((src, p, m, op))
        for name, d in area.get("definitions", {}).items():
            if name in defs:
                raise GenError("%s: model %s defined twice (also in %s)" % (src, name, def_src[name]),
                               located=True)
            defs[name] = d
            def_src[name] = src
    return root, ops, defs, def_src


def media_list(v, what):
    expect(isinstance(v, list) and v and all(isinstance(x, str) and x for x in v),
           "%s must be a list of media types", what)
    return v


def ref_name(ref, defs):
    expect(isinstance(ref, str) and ref.startswith("#/definitions/"), "unsupported $ref %s", cstr(ref))
    name = ref[len("#/definitions/"):]
    expect(name in defs, "$ref to unknown definition %s", name)
    return name


MODELS_NS = "::drelm::api::models"
PRIMS = {"string": "std::string", "boolean": "bool", "number": "double"}
FORMATS = {"integer": ("int64", "int32"), "number": ("double", "float")}
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")


def prim_type(schema):
    t = schema.get("type")
    if t == "integer":
        return "int32_t" if schema.get("format") == "int32" else "int64_t"
    if t in PRIMS:
        return PRIMS[t]
    return None


def check_format(schema):
    f = schema.get("format")
    if f is None:
        return
    expect(f in FORMATS.get(schema.get("type"), ()), "format %s on type %s is not supported",
           cstr(f), schema.get("type"))


def is_free_form(schema):
    return not any(k in schema for k in ("type", "$ref", "allOf", "items", "properties", "enum"))


ITEM_KEYS = {"type", "format", "items", "$ref", "description"}


def value_type(schema, defs, refs, what="items"):
    """C++ type of a list element or a payload."""
    expect(isinstance(schema, dict), "%s must be a JSON object", what)
    if "$ref" in schema:
        n = ref_name(schema["$ref"], defs)
        refs.add(n)
        return "std::shared_ptr<%s::%s>" % (MODELS_NS, n)
    t = schema.get("type")
    if t == "array":
        expect("items" in schema, "an array without items")
        check_keys(schema["items"], ITEM_KEYS, "items")
        return "std::vector<%s>" % value_type(schema["items"], defs, refs)
    if t == "object" or "properties" in schema:
        raise GenError("an inline object schema: name it in definitions and use $ref")
    check_format(schema)
    p = prim_type(schema)
    if p:
        return p
    if is_free_form(schema):
        return "::sdk::openapi::JsonValue"
    raise GenError("unsupported schema %s" % json.dumps(schema))


# ---- models ----

class Field:
    pass


MODEL_KEYS = {"type", "required", "properties", "description", "title", "example", "x-order"}
PROP_KEYS = {"type", "format", "items", "$ref", "allOf", "enum", "minimum", "maximum", "readOnly",
             "description", "title", "example", "default", "x-nullable", "x-go-name", "x-secret"}


def build_model(name, d, defs):
    expect(isinstance(d, dict), "a model must be a JSON object")
    expect(d.get("type", "object") == "object", "a model is an object (type %s)", cstr(d.get("type")))
    check_keys(d, MODEL_KEYS, "the model")
    props = d.get("properties", {})
    expect(isinstance(props, dict), "properties must be a JSON object")
    req = d.get("required", [])
    expect(isinstance(req, list) and all(isinstance(r, str) for r in req), "required must be a list of keys")
    required = set(req)
    expect(len(required) == len(req), "required lists a key twice")
    for r in req:
        expect(r in props, "required %s is not a property", r)
    order = d.get("x-order")
    if order is not None:
        expect(isinstance(order, list) and all(isinstance(k, str) for k in order) and
               sorted(order) == sorted(props), "x-order must list every property once")
        keys = order
    else:
        keys = sorted(props, key=lambda k: k.encode())
    fields, embeds, refs, seen = [], set(), set(), set()
    for key in keys:
        f = within("property %s" % key, build_field, name, key, props[key], key in required, defs, embeds, refs)
        if f.name in seen:
            raise GenError("two fields named %s" % f.name)
        seen.add(f.name)
        fields.append(f)
    return {"name": name, "fields": fields, "embeds": embeds, "refs": refs - embeds - {name},
            "links": refs | embeds}


def mark_recursive(models):
    """Marks each model that can hold itself, through references and embedded models at any
    depth: only such a record can be nested as deep as a document, and it frees what it holds
    without a frame per level."""
    for n, m in models.items():
        seen, todo = set(), list(m["links"])
        while todo and n not in seen:
            t = todo.pop()
            if t in seen or t not in models:
                continue
            seen.add(t)
            todo.extend(models[t]["links"])
        m["recursive"] = n in seen


def build_field(model, key, s, required, defs, embeds, refs):
    check_keys(s, PROP_KEYS, "the schema")
    f = Field()
    f.key, f.required = key, required
    gname = s.get("x-go-name")
    expect(gname is None or (isinstance(gname, str) and IDENT.match(gname)), "x-go-name must be a C++ name")
    f.name = gname or go_name(key)
    f.member = safe_member(f.name, model, MODEL_METHODS)
    f.embedded, f.omit, f.enum = False, False, s.get("enum")
    f.read_only = s.get("readOnly", False)
    expect(isinstance(f.read_only, bool), "readOnly must be true or false")
    f.secret = secret_mark(s)
    # Marked false: no secret, whatever the key says (Error texts print it; the dump still masks
    # it by its name).
    f.not_secret = s.get("x-secret") is False
    f.minimum, f.maximum = s.get("minimum"), s.get("maximum")
    nullable = s.get("x-nullable")
    expect(nullable is None or isinstance(nullable, bool), "x-nullable must be true or false")
    if "allOf" in s:
        a = s["allOf"]
        expect(isinstance(a, list) and len(a) == 1 and isinstance(a[0], dict) and "$ref" in a[0],
               "allOf must hold exactly one $ref")
        n = ref_name(a[0]["$ref"], defs)
        embeds.add(n)
        f.type, f.embedded = "%s::%s" % (MODELS_NS, n), True
    elif "$ref" in s:
        f.type = value_type(s, defs, refs)
        f.omit = not f.required
    elif s.get("type") == "array":
        f.type = "std::optional<%s>" % value_type(s, defs, refs)
    elif s.get("type") == "object" or "properties" in s:
        raise GenError("an inline object schema: name it in definitions and use $ref")
    elif is_free_form(s):
        f.type, f.omit = "::sdk::openapi::JsonValue", not f.required
    else:
        check_format(s)
        p = prim_type(s)
        expect(p is not None, "type %s is not supported", cstr(s.get("type")))
        if f.required:
            f.type = p if nullable is False else "std::optional<%s>" % p
        else:
            f.type = "std::optional<%s>" % p if nullable is True else p
            f.omit = True
    if nullable is not None:
        expect(prim_type(s) is not None and "$ref" not in s, "x-nullable only on primitives")
    if f.enum is not None:
        expect(prim_type(s) == "std::string" and "$ref" not in s, "enum only on text")
        expect(isinstance(f.enum, list) and f.enum and all(isinstance(v, str) for v in f.enum),
               "enum must be a list of texts")
    for bound in ("minimum", "maximum"):
        v = s.get(bound)
        if v is not None:
            expect(s.get("type") == "integer" and "$ref" not in s, "%s only on integers", bound)
            expect(isinstance(v, int) and not isinstance(v, bool), "%s must be an integer", bound)
    if f.minimum is not None and f.maximum is not None:
        expect(f.minimum <= f.maximum, "minimum above maximum")
    return f


def init_of(cpp_type):
    return {"int64_t": "0", "int32_t": "0", "double": "0", "bool": "false"}.get(cpp_type)


def emit_model(m, stems):
    name = m["name"]
    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <cstdint>", "#include <memory>", "#include <optional>", "#include <string>",
         "#include <string_view>", "#include <vector>", "", '#include "sdk/openapi/model.h"']
    for e in sorted(m["embeds"]):
        h.append('#include "swagger/generated/models/%s.h"' % stems[e])
    h += ["", "namespace drelm::api::models {", ""]
    for r in sorted(m["refs"]):
        h.append("struct %s;" % r)
    if m["refs"]:
        h.append("")
    h.append("struct %s {" % name)
    for f in m["fields"]:
        init = init_of(f.type)
        h.append("  %s %s%s;" % (f.type, f.member, "{%s}" % init if init else ""))
    if m["recursive"]:
        h += ["",
              "  %s() = default;" % name,
              "  %s(const %s&) = default;" % (name, name),
              "  %s(%s&&) noexcept = default;" % (name, name),
              "  %s& operator=(const %s&) = default;" % (name, name),
              "  %s& operator=(%s&&) noexcept = default;" % (name, name),
              "  ~%s() { ::sdk::openapi::releaseNested(info(), this); }" % name]
    h += ["",
          "  static const ::sdk::openapi::ModelInfo& info();",
          "  ::sdk::core::Result<void> Validate(const ::sdk::openapi::Registry& formats) const;",
          "  ::sdk::core::Result<void> ContextValidate(const ::sdk::core::Context& ctx,",
          "                                            const ::sdk::openapi::Registry& formats) const;",
          "  ::sdk::core::Result<std::string> MarshalBinary() const;",
          "  ::sdk::core::Result<void> UnmarshalBinary(std::string_view data);",
          "};", "", "}  // namespace drelm::api::models", ""]

    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/models/%s.h"' % stems[name], "",
         '#include "sdk/openapi/json_codec.h"']
    for r in sorted(m["refs"]):
        c.append('#include "swagger/generated/models/%s.h"' % stems[r])
    c += ["", "namespace drelm::api::models {", "",
          "const ::sdk::openapi::ModelInfo& %s::info() {" % name]
    rows = []
    for i, f in enumerate(m["fields"]):
        if f.enum:
            c.append("  static constexpr std::string_view kEnum%d[] = {%s};" %
                     (i, ", ".join(cstr(v) for v in f.enum)))
        flags = [fl for fl, on in (("kOmitEmpty", f.omit), ("kRequired", f.required),
                                   ("kReadOnly", f.read_only), ("kSecret", f.secret),
                                   ("kNotSecret", f.not_secret)) if on]
        maker = "embeddedField" if f.embedded else "field"
        row = "::sdk::openapi::%s<&%s::%s>(%s, %s, %s)" % (
            maker, name, f.member, cstr(f.key), cstr(f.name),
            " | ".join("::sdk::openapi::" + fl for fl in flags) or "0")
        if f.enum:
            row = "::sdk::openapi::withEnum(%s, kEnum%d)" % (row, i)
        if f.minimum is not None or f.maximum is not None:
            lim = lambda v: "std::nullopt" if v is None else "int64_t{%d}" % v
            row = "::sdk::openapi::withRange(%s, %s, %s)" % (row, lim(f.minimum), lim(f.maximum))
        rows.append("      " + row)
    if rows:
        c.append("  static constexpr ::sdk::openapi::FieldInfo kFields[] = {")
        c.append(",\n".join(rows))
        c.append("  };")
        c.append("  static constexpr auto kInfo = ::sdk::openapi::modelInfo(%s, kFields);" % cstr(name))
    else:
        c.append("  static constexpr auto kInfo = ::sdk::openapi::modelInfo(%s);" % cstr(name))
    c += ["  return kInfo;", "}", "",
          "::sdk::core::Result<void> %s::Validate(const ::sdk::openapi::Registry& formats) const {" % name,
          "  return ::sdk::openapi::validateModel(info(), this, formats);", "}", "",
          "::sdk::core::Result<void> %s::ContextValidate(const ::sdk::core::Context& ctx," % name,
          "                                               const ::sdk::openapi::Registry& formats) const {",
          "  return ::sdk::openapi::contextValidateModel(info(), this, ctx, formats);", "}", "",
          "::sdk::core::Result<std::string> %s::MarshalBinary() const {" % name,
          "  return ::sdk::openapi::marshalBinary(*this);", "}", "",
          "::sdk::core::Result<void> %s::UnmarshalBinary(std::string_view data) {" % name,
          "  return ::sdk::openapi::unmarshalBinary(*this, data);", "}", "",
          "}  // namespace drelm::api::models", ""]
    return "\n".join(h), "\n".join(c)




# ---- operations ----

class Param:
    pass


PARAM_KEYS = {"name", "in", "type", "format", "required", "default", "items", "collectionFormat",
              "schema", "description", "enum", "x-go-name", "x-secret"}
# A marked schema of a body or an answer: the whole body is the secret.
MARKED_SCHEMA_KEYS = ITEM_KEYS | {"x-secret"}
PLACES = ("path", "query", "header", "body", "formData")
QUERY_TYPES = {"string": "std::string", "integer": "int64_t", "boolean": "bool", "number": "double"}
FORM_TYPES = ("application/x-www-form-urlencoded", "multipart/form-data")


def media_base(t):
    return t.split(";")[0].strip().lower()


def build_param(p, defs, refs):
    expect(isinstance(p, dict), "a parameter must be a JSON object")
    name = p.get("name")
    expect(isinstance(name, str) and name != "", "a parameter without a name")
    return within("parameter %s" % name, build_param_of, p, defs, refs)


def fits(v, t, items=None):
    if t == "array":
        return isinstance(v, list) and all(fits(x, (items or {}).get("type")) for x in v)
    if t == "string":
        return isinstance(v, str)
    if t == "integer":
        return isinstance(v, int) and not isinstance(v, bool)
    if t == "number":
        return isinstance(v, (int, float)) and not isinstance(v, bool)
    if t == "boolean":
        return isinstance(v, bool)
    return False


def build_param_of(p, defs, refs):
    check_keys(p, PARAM_KEYS, "the parameter")
    q = Param()
    q.wire, q.place = p["name"], p.get("in")
    expect(q.place in PLACES, "unknown place %s (path, query, header, body or formData)", cstr(q.place))
    req = p.get("required", False)
    expect(isinstance(req, bool), "required must be true or false")
    q.required = req or q.place == "path"
    q.default = p.get("default")
    q.has_default = "default" in p
    gname = p.get("x-go-name")
    expect(gname is None or (isinstance(gname, str) and IDENT.match(gname)), "x-go-name must be a C++ name")
    q.name = gname or go_name(q.wire)
    q.body_kind = q.form_kind = None
    q.secret, q.secret_body, q.models = secret_mark(p), False, set()
    expect(not q.secret or q.place in ("query", "formData"),
           "x-secret only on query and form parameters (a body marks its schema)")
    t = p.get("type")
    if q.place == "header":
        expect(q.wire == "X-Fields", "only the header X-Fields is supported")
        expect(t == "string", "X-Fields is a string")
        expect(not q.has_default, "X-Fields has no default")
        q.type = "std::optional<std::string>"
    elif q.place == "body":
        expect(q.wire == "payload", "a body parameter is named \"payload\"")
        expect("schema" in p and "type" not in p, "a body parameter has a schema and no type")
        expect(not q.has_default, "a body has no default")
        s = p["schema"]
        check_keys(s, MARKED_SCHEMA_KEYS, "the body schema")
        q.secret_body = secret_mark(s)
        if "$ref" in s:
            q.type, q.body_kind = value_type(s, defs, q.models), "ref"
        elif s.get("type") == "array":
            q.type, q.body_kind = "std::optional<%s>" % value_type(s, defs, q.models), "list"
        elif s.get("type") == "string" and "format" not in s:
            q.type, q.body_kind = "std::optional<std::string>", "text"
        else:
            raise GenError("a body is a $ref, an array or a string")
        refs |= q.models
    elif q.place == "formData":
        expect(not q.has_default, "a form parameter has no default")
        if t == "file":
            q.type, q.form_kind = "std::shared_ptr<::sdk::openapi::NamedReader>", "file"
        elif t == "string":
            q.type, q.form_kind = "std::string", "text"
        else:
            raise GenError("a form parameter is a string or a file")
        expect(not (q.secret and q.form_kind == "file"), "x-secret on a file part: its contents are never shown")
    elif t == "array":
        expect(q.place == "query", "a path parameter is a string or an integer")
        it = p.get("items")
        expect(isinstance(it, dict), "an array without items")
        check_keys(it, {"type", "format", "enum", "description"}, "items")
        expect(p.get("collectionFormat", "csv") == "csv", "only csv lists")
        expect(it.get("type") in ("string", "integer"), "lists of text or integers only")
        check_format(it)
        q.type = "std::optional<std::vector<%s>>" % QUERY_TYPES[it["type"]]
        if q.has_default:
            expect(fits(q.default, "array", it), "default %s does not fit the type", json.dumps(q.default))
    else:
        base = QUERY_TYPES.get(t)
        expect(base is not None, "unsupported parameter type %s", cstr(t))
        expect(q.place == "query" or base in ("std::string", "int64_t"),
               "a path parameter is a string or an integer")
        check_format(p)
        q.type = base if q.required else "std::optional<%s>" % base
        if q.has_default:
            expect(fits(q.default, t), "default %s does not fit the type", json.dumps(q.default))
    return q


def default_literal(q):
    v = q.default
    inner = q.type
    m = re.match(r"std::optional<(.*)>$", inner)
    if m:
        inner = m.group(1)
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, list):
        elems = ", ".join(cstr(x) if isinstance(x, str) else "int64_t{%d}" % x for x in v)
        return "%s{%s}" % (inner, elems)
    if isinstance(v, str):
        return "std::string(%s)" % cstr(v)
    if isinstance(v, int):
        return "int64_t{%d}" % v if inner == "int64_t" else repr(float(v))
    if isinstance(v, float):
        return repr(v)
    raise GenError("%s: unsupported default %r" % (q.wire, v))


OP_KEYS = {"operationId", "tags", "parameters", "responses", "consumes", "produces", "schemes",
           "summary", "description", "deprecated", "x-method-name", "x-error-name"}
RESPONSE_KEYS = {"description", "schema", "x-secret"}
CAMEL = re.compile(r"[A-Za-z][A-Za-z0-9]*$")


def build_op(path, method, op, root, defs):
    check_keys(op, OP_KEYS, "the operation")
    op_id = op.get("operationId")
    expect(isinstance(op_id, str) and op_id != "", "no operationId")
    tags = op.get("tags")
    expect(isinstance(tags, list) and len(tags) == 1 and tags[0] in GROUPS,
           "exactly one tag of %s (found %s)", ", ".join(GROUPS), json.dumps(tags))
    o = {"id": op_id, "group": tags[0], "path": path, "method": method.upper()}
    name = op.get("x-method-name")
    if name is None:
        expect(CAMEL.match(op_id), "the ID is not a name in camel case: set x-method-name")
        name = op_id[0].upper() + op_id[1:]
    expect(isinstance(name, str) and re.match(r"[A-Z][A-Za-z0-9]*$", name),
           "x-method-name must be a name in upper camel case")
    o["name"] = name
    ename = op.get("x-error-name", op_id[0].lower() + op_id[1:])
    expect(isinstance(ename, str) and IDENT.match(ename), "x-error-name must be a name")
    o["error_name"] = ename
    o["consumes"] = media_list(op.get("consumes", root.get("consumes", ["application/json"])), "consumes")
    o["produces"] = media_list(op.get("produces", root.get("produces", ["application/json"])), "produces")
    o["schemes"] = media_list(op.get("schemes", root.get("schemes", ["https"])), "schemes")
    refs = set()
    raw = op.get("parameters", [])
    expect(isinstance(raw, list), "parameters must be a list")
    params = [build_param(p, defs, refs) for p in raw]
    names, wires = set(), set()
    for q in params:
        expect(q.wire not in wires, "parameter %s listed twice", q.wire)
        wires.add(q.wire)
        expect(q.name not in names, "two parameters named %s", q.name)
        names.add(q.name)
        if q.name in PARAM_RESERVED and q.wire != "X-Fields":
            raise GenError("parameter %s: field %s clashes with a record method; set x-go-name" %
                           (q.wire, q.name))
    first = media_base(o["consumes"][0])
    consumed = [media_base(t) for t in o["consumes"]]
    bodies = [q for q in params if q.place == "body"]
    forms = [q for q in params if q.place == "formData"]
    expect(len(bodies) <= 1, "two body parameters")
    expect(not (bodies and forms), "a body and form parameters together")
    if forms:
        expect(any(t in FORM_TYPES for t in consumed),
               "form parameters need application/x-www-form-urlencoded or multipart/form-data in consumes")
    if any(q.form_kind == "file" for q in forms):
        expect("multipart/form-data" in consumed, "a file parameter needs multipart/form-data in consumes")
    if bodies:
        expect(first not in FORM_TYPES, "a body parameter with a form type first in consumes")
        expect(first != "text/plain" or bodies[0].body_kind == "text",
               "a text/plain body is {\"type\": \"string\"}")
    wired = re.findall(r"{([^}]+)}", path)
    expect(set(wired) == {q.wire for q in params if q.place == "path"},
           "path placeholders and path parameters differ")
    head = [q for q in params if q.place == "header"]
    rest = sorted([q for q in params if q.place != "header"], key=lambda q: q.wire.encode())
    o["params"] = head + rest
    o["params_type"] = o["name"] + "Params"
    resps = op.get("responses")
    expect(isinstance(resps, dict) and resps, "no responses")
    o["responses"] = []
    for code_s in sorted(resps):
        expect(code_s != "default", "a \"default\" response is not supported: list each status")
        expect(re.match(r"[1-5][0-9][0-9]$", code_s), "response %s is not a status code", cstr(code_s))
        code = int(code_s)
        expect(code in STATUS_SUFFIX, "status %d has no response name", code)
        o["responses"].append(within("response %d" % code, build_response, o, op, code, resps[code_s], defs,
                                     refs))
    succ = [r for r in o["responses"] if r["success"]]
    expect(succ, "no success status")
    o["download"] = any(r["kind"] == "file" for r in o["responses"])
    if len(succ) == 1:
        o["success"] = succ[0]
        o["multi"] = False
    else:
        o["success"] = {"type": o["name"] + "Success"}
        o["multi"] = True
    # The extra argument of a download's method, between the authentication writer and the options.
    o["writer_arg"] = " std::ostream& writer," if o["download"] else ""
    o["refs"] = refs
    return o


def build_response(o, op, code, r, defs, refs):
    check_keys(r, RESPONSE_KEYS, "the response")
    resp = {"code": code, "type": o["name"] + STATUS_SUFFIX[code],
            "text_name": o["error_name"] + STATUS_SUFFIX[code], "success": 200 <= code < 300,
            "kind": "none", "payload": None, "secret": False, "models": set()}
    s = r.get("schema")
    if s is None:
        # An answer the client never reads can still reach the debug dump as it arrived.
        resp["secret"] = secret_mark(r)
        return resp
    expect("x-secret" not in r, "x-secret on a response with a schema: the schema carries it")
    check_keys(s, MARKED_SCHEMA_KEYS, "the schema")
    resp["secret"] = secret_mark(s)
    if s.get("type") == "file":
        expect(resp["success"], "a download on an error status")
        expect("produces" in op, "a download names its media types in produces")
        resp["kind"], resp["payload"] = "file", "std::ostream*"
    else:
        resp["kind"], resp["payload"] = "value", value_type(s, defs, resp["models"], "the schema")
        if s.get("type") == "array":
            # A bare list answer tells an absent list (null, an empty body) from an empty one.
            resp["payload"] = "std::optional<%s>" % resp["payload"]
        refs |= resp["models"]
    return resp


def marked_keys(models, names):
    """The marked keys of these models and of every model they hold, at any depth."""
    keys, seen, todo = set(), set(), list(names)
    while todo:
        n = todo.pop()
        if n in seen:
            continue
        seen.add(n)
        keys |= {f.key for f in models[n]["fields"] if f.secret}
        todo += sorted(models[n]["refs"] | models[n]["embeds"])
    return keys


def secret_marks(o, models):
    """What the operation's debug dump must mask beyond the secret names."""
    request = {q.wire for q in o["params"] if q.secret}
    request |= marked_keys(models, set().union(*[q.models for q in o["params"]]))
    answer = marked_keys(models, set().union(*[r["models"] for r in o["responses"]]))
    return {"request_keys": sorted(request, key=lambda k: k.encode()),
            "answer_keys": sorted(answer, key=lambda k: k.encode()),
            "request_body": any(q.secret_body for q in o["params"]),
            "answer_statuses": [r["code"] for r in o["responses"] if r["secret"]]}


def emit_secret_marks(m):
    lines = []
    if m["request_keys"]:
        lines.append("  op.Secrets.requestKeys = {%s};" % ", ".join(cstr(k) for k in m["request_keys"]))
    if m["answer_keys"]:
        lines.append("  op.Secrets.answerKeys = {%s};" % ", ".join(cstr(k) for k in m["answer_keys"]))
    if m["request_body"]:
        lines.append("  op.Secrets.requestBody = true;")
    if m["answer_statuses"]:
        lines.append("  op.Secrets.answerStatuses = {%s};" % ", ".join(str(c) for c in m["answer_statuses"]))
    return lines


def emit_params(o, stems, ns):
    t = o["params_type"]
    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <cstdint>", "#include <memory>", "#include <optional>", "#include <string>",
         "#include <vector>", "", '#include "sdk/openapi/params.h"', '#include "sdk/openapi/runtime.h"',
         '#include "sdk/openapi/transport.h"']
    for r in sorted(o["refs"]):
        h.append('#include "swagger/generated/models/%s.h"' % stems[r])
    h += ["", "namespace %s {" % ns, "",
          "struct %s final : public ::sdk::openapi::ClientRequestWriter {" % t]
    for q in o["params"]:
        init = init_of(q.type)
        h.append("  %s %s%s;" % (q.type, q.name, "{%s}" % init if init else ""))
    h += ["  ::sdk::core::Duration timeout{};",
          "  std::optional<::sdk::core::Context> Context;",
          "  std::shared_ptr<::sdk::openapi::HttpClient> HTTPClient;", ""]
    setters = [("Timeout", "::sdk::core::Duration", "timeout"),
               ("Context", "::sdk::core::Context", "Context"),
               ("HTTPClient", "std::shared_ptr<::sdk::openapi::HttpClient>", "HTTPClient")]
    setters += [(q.name, q.type, q.name) for q in o["params"]]
    for name, typ, member in setters:
        h.append("  %s& With%s(%s v) {" % (t, name, typ))
        h.append("    %s = std::move(v);" % member)
        h.append("    return *this;")
        h.append("  }")
        h.append("  void Set%s(%s v) { %s = std::move(v); }" % (name, typ, member))
    h += ["  // Every parameter takes its declared default, or none; timeout, Context and",
          "  // HTTPClient are kept.",
          "  %s& WithDefaults() {" % t, "    SetDefaults();", "    return *this;", "  }",
          "  void SetDefaults();",
          "  ::sdk::core::Result<void> WriteToRequest(::sdk::openapi::ClientRequest& req,",
          "                                           const ::sdk::openapi::Registry& formats) const override;",
          "};", "",
          "// A record with the default request timeout and nothing else set.",
          "%s New%s();" % (t, t), "", "}  // namespace %s" % ns, ""]

    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/%s/%s_parameters.h"' % (o["group"], o["stem"]), "",
         '#include "sdk/openapi/json_codec.h"', "", "namespace %s {" % ns, ""]
    c.append("%s New%s() {" % (t, t))
    c += ["  %s p;" % t, "  p.timeout = ::sdk::openapi::kDefaultTimeout;", "  return p;", "}", ""]
    defaults = [q for q in o["params"] if q.has_default]
    if defaults:
        c += ["void %s::SetDefaults() {" % t, "  %s d;" % t]
        for q in defaults:
            c.append("  d.%s = %s;" % (q.name, default_literal(q)))
        c += ["  d.timeout = timeout;", "  d.Context = std::move(Context);",
              "  d.HTTPClient = std::move(HTTPClient);", "  *this = std::move(d);", "}", ""]
    else:
        c += ["void %s::SetDefaults() {}" % t, ""]
    c += ["::sdk::core::Result<void> %s::WriteToRequest(::sdk::openapi::ClientRequest& req," % t,
          "                                      const ::sdk::openapi::Registry&) const {",
          "  req.SetTimeout(timeout);"]
    for q in o["params"]:
        w = cstr(q.wire)
        if q.place == "header":
            call = "::sdk::openapi::writeHeader(req, %s, %s)" % (w, q.name)
        elif q.place == "path":
            call = "::sdk::openapi::writePath(req, %s, %s)" % (w, q.name)
        elif q.place == "query":
            call = "::sdk::openapi::writeQuery(req, %s, %s)" % (w, q.name)
        elif q.place == "body":
            value = q.name if q.body_kind == "ref" else "*" + q.name
            c.append("  if (%s) {" % q.name)
            c.append("    if (auto r = ::sdk::openapi::writeBody(req, ::sdk::openapi::jsonBody(%s)); !r) return r;"
                     % value)
            c.append("  }")
            continue
        elif q.form_kind == "file":
            call = "::sdk::openapi::writeFile(req, %s, %s)" % (w, q.name)
        else:
            call = "::sdk::openapi::writeForm(req, %s, %s)" % (w, q.name)
        c.append("  if (auto r = %s; !r) return r;" % call)
    c += ["  return {};", "}", "", "}  // namespace %s" % ns, ""]
    return "\n".join(h), "\n".join(c)


def emit_responses(o, stems, ns):
    payloads = any(r["payload"] for r in o["responses"])
    h = ["#pragma once", "// Generated from the API description. Do not edit."]
    if o["download"]:
        h.append("#include <iosfwd>")
    h += ["#include <memory>", "#include <string>", "#include <vector>", "", '#include "sdk/core/error.h"']
    if payloads:
        h.append('#include "sdk/openapi/json_codec.h"')
    h.append('#include "sdk/openapi/runtime.h"')
    h.append('#include "swagger/generated/client/%s/%s_base.h"' % (o["group"], o["group"]))
    for r in sorted(o["refs"]):
        h.append('#include "swagger/generated/models/%s.h"' % stems[r])
    h += ["", "namespace %s {" % ns, ""]
    if o["multi"]:
        names = [r["type"] for r in o["responses"] if r["success"]]
        h += ["// The result of %s: %s, told apart by code()." % (o["name"], " or ".join(names)),
              "class %s : public ::sdk::openapi::TypedResponse {};" % o["success"]["type"], ""]
    for r in o["responses"]:
        if r["success"]:
            bases = "public " + (o["success"]["type"] if o["multi"] else "::sdk::openapi::TypedResponse")
        else:
            bases = "public ::sdk::openapi::TypedResponse, public ::sdk::core::ErrorPayload"
        h.append("// %d%s." % (r["code"], "" if r["success"] else ", returned as the error"))
        h.append("class %s final : %s {" % (r["type"], bases))
        h.append(" public:")
        h.append("  static constexpr int kCode = %d;" % r["code"])
        h.append("  static constexpr bool kHasPayload = %s;" % ("true" if r["payload"] else "false"))
        if r["kind"] == "file":
            h.append("  // The caller's stream, which the body was copied into.")
            h.append("  std::ostream* Payload = nullptr;")
            h.append("  std::ostream* GetPayload() const { return Payload; }")
        elif r["payload"]:
            h.append("  %s Payload;" % r["payload"])
            h.append("  const %s& GetPayload() const { return Payload; }" % r["payload"])
        if r["payload"]:
            h += ["  ::sdk::core::Result<void> readResponse(const ::sdk::openapi::ClientResponse& response,",
                  "                                         const ::sdk::openapi::Consumer& consumer,",
                  "                                         const ::sdk::openapi::Registry&) {",
                  "    return ::sdk::openapi::readPayload(response, consumer, Payload);",
                  "  }"]
        h.append("  std::string Error() const override;")
        h.append("  int code() const override { return kCode; }")
        if not r["success"]:
            h.append("  std::string message() const override { return Error(); }")
        h += ["};", ""]
    reader = o["name"] + "Reader"
    h += ["class %s final : public ::sdk::openapi::ClientResponseReader {" % reader, " public:",
          "  explicit %s(const ::sdk::openapi::Registry& formats) : formats(&formats) {}" % reader]
    if o["download"]:
        h.append("  %s(const ::sdk::openapi::Registry& formats, std::ostream& writer)" % reader)
        h.append("      : formats(&formats), writer(&writer) {}")
    h += ["  ::sdk::core::Result<std::unique_ptr<::sdk::openapi::TypedResponse>> ReadResponse(",
          "      const ::sdk::openapi::ClientResponse& response, const ::sdk::openapi::Consumer& consumer) override;",
          "  const ::sdk::openapi::Registry* formats;"]
    if o["download"]:
        h.append("  std::ostream* writer = nullptr;  // where a download goes")
    h += ["};", "",
          "struct %s;" % o["params_type"], "",
          "// The operation itself; the %s method of Client calls it." % o["name"],
          submit_signature(o) + ";", "",
          "}  // namespace %s" % ns, ""]

    g = o["group"]
    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/%s/%s_responses.h"' % (g, o["stem"]),
         '#include "swagger/generated/client/%s/%s_parameters.h"' % (g, o["stem"]), "",
         '#include "sdk/openapi/api_error.h"']
    head = "[%s %s]" % (o["method"], o["path"])
    texts = [r for r in o["responses"] if r["payload"] in ("std::string", "std::optional<std::vector<std::string>>")]
    if texts:
        c.append('#include "sdk/openapi/redact.h"')
    c += ["", "namespace %s {" % ns, ""]
    for r in o["responses"]:
        if r["payload"] and r["secret"]:
            # Marked secret as a whole (a console URL, a kube-config): never printed.
            c.append("std::string %s::Error() const {" % r["type"])
            c.append("  return %s;" % cstr("%s[%d] %s  ********" % (head, r["code"], r["text_name"])))
            c += ["}", ""]
        elif r["payload"]:
            c.append("std::string %s::Error() const {" % r["type"])
            lead = cstr("%s[%d] %s  " % (head, r["code"], r["text_name"]))
            if r in texts:
                # A bare text has no key to tell a secret by: the operation's name tells it.
                c.append("  if (::sdk::openapi::isSecretName(%s)) return %s + std::string(::sdk::openapi::kMask);" %
                         (cstr(o["id"]), lead))
            c.append("  return %s + ::sdk::openapi::printPayload(Payload);" % lead)
            c += ["}", ""]
        else:
            c.append("std::string %s::Error() const { return %s; }" %
                     (r["type"], cstr("%s[%d] %s " % (head, r["code"], r["text_name"]))))
            c.append("")
    c += ["::sdk::core::Result<std::unique_ptr<::sdk::openapi::TypedResponse>> %s::ReadResponse(" % reader,
          "    const ::sdk::openapi::ClientResponse& response, const ::sdk::openapi::Consumer& consumer) {",
          "  switch (response.code) {"]
    for r in o["responses"]:
        fn = "readSuccess" if r["success"] else "readFailure"
        extra = ", writer" if r["kind"] == "file" else ""
        c.append("    case %d: return ::sdk::openapi::%s<%s>(response, consumer, *formats%s);" %
                 (r["code"], fn, r["type"], extra))
    c += ["    default: return ::sdk::core::fail(::sdk::openapi::newAPIError(response));", "  }", "}", ""]
    ok = o["success"]["type"]
    c += [submit_signature(o) + " {",
          "  %s fallback;" % o["params_type"],
          "  if (!params) fallback = New%s();" % o["params_type"],
          "  const %s& p = params ? *params : fallback;" % o["params_type"],
          "  %s reader(formats%s);" % (reader, ", writer" if o["download"] else ""),
          "  ::sdk::openapi::ClientOperation op;",
          "  op.ID = %s;" % cstr(o["id"]),
          "  op.Method = %s;" % cstr(o["method"]),
          "  op.PathPattern = %s;" % cstr(o["path"]),
          "  op.ProducesMediaTypes = {%s};" % ", ".join(cstr(x) for x in o["produces"]),
          "  op.ConsumesMediaTypes = {%s};" % ", ".join(cstr(x) for x in o["consumes"]),
          "  op.Schemes = {%s};" % ", ".join(cstr(x) for x in o["schemes"])] + emit_secret_marks(o["secrets"]) + [
          "  op.Params = &p;", "  op.Reader = &reader;", "  op.AuthInfoWriter = authInfo;",
          "  op.Ctx = p.Context;", "  op.Client = p.HTTPClient;",
          "  return ::sdk::openapi::submit<%s>(transport, op, opts);" % ok, "}", "",
          "}  // namespace %s" % ns, ""]
    return "\n".join(h), "\n".join(c)


TRANSPORT = "std::shared_ptr<::sdk::openapi::ClientTransport>"


def method_args(o):
    """The arguments of an operation's method, after the parameter record."""
    return "const ::sdk::openapi::AuthInfo& authInfo,%s const std::vector<ClientOption>& opts" % o["writer_arg"]


def forwarded_args(o):
    return "params, authInfo, %sopts" % ("writer, " if o["download"] else "")


def method_signature(o, qualifier=""):
    return "::sdk::core::Result<std::unique_ptr<%s>> %s%s(::sdk::openapi::ParamsArg<%s> params, %s" % (
        o["success"]["type"], qualifier, o["name"], o["params_type"], method_args(o))


def submit_signature(o):
    return ("::sdk::core::Result<std::unique_ptr<%s>> submit%s(::sdk::openapi::ClientTransport& transport, "
            "const ::sdk::openapi::Registry& formats, ::sdk::openapi::ParamsArg<%s> params, %s)" % (
                o["success"]["type"], o["name"], o["params_type"], method_args(o)))


def area_member(stem):
    """The name of an area file's services: machines.json -> Machines (MachinesService, MachinesClient)."""
    try:
        name = go_name(stem)
    except GenError:
        name = ""
    if not re.fullmatch(r"[A-Z][A-Za-z0-9]*", name) or name in CPP_KEYWORDS or name in MACRO_NAMES:
        raise GenError("the file name gives no C++ name for its services (%r)" % name)
    return name


# A group's service is split by area file, so that a caller compiles against the operations of the
# files it calls and nothing else, and adding an operation rewrites only its own file's headers:
#   <group>_base.h       ClientOption and ClientCore (transport, registry); never changes
#   <area>_service.h     <Area>Service, the interface of one area file's operations, and
#                        <Area>Client, their implementation over ClientCore
#   <group>_group.h      Group, what CloudAPI holds: the whole ClientService and each
#                        <Area>Service of it; changes only when an area file comes or goes
#   <group>_client.h     ClientService (every <Area>Service) and Client (every <Area>Client)
def emit_group_base(g):
    ns = "drelm::api::client::" + g
    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <functional>", "#include <memory>", "#include <utility>", "#include <vector>", "",
         '#include "sdk/openapi/operation.h"', "", "namespace %s {" % ns, "",
         "// Changes an operation's descriptor before it is submitted.",
         "using ClientOption = std::function<void(::sdk::openapi::ClientOperation&)>;", "",
         "// What every operation of the group is submitted with.",
         "class ClientCore {", " public:", "  ClientCore() = default;",
         "  ClientCore(%s transport, const ::sdk::openapi::Registry& formats)" % TRANSPORT,
         "      : transport(std::move(transport)), formats(&formats) {}", "",
         "  %s transport;" % TRANSPORT, "  const ::sdk::openapi::Registry* formats = nullptr;", "};", "",
         "}  // namespace %s" % ns, ""]
    return "\n".join(h)


def emit_area(g, stem, ops):
    ns = "drelm::api::client::" + g
    name = area_member(stem)
    svc, impl = name + "Service", name + "Client"
    h = ["#pragma once", "// Generated from the API description. Do not edit."]
    if any(o["download"] for o in ops):
        h.append("#include <iosfwd>")
    h += ["#include <memory>", "#include <vector>", "",
          '#include "swagger/generated/client/%s/%s_base.h"' % (g, g), "", "namespace %s {" % ns, ""]
    for o in ops:
        h.append("struct %s;" % o["params_type"])
        h.append("class %s;" % o["success"]["type"])
    h += ["", "// The operations of %s.json." % stem, "class %s {" % svc, " public:",
          "  virtual ~%s() = default;" % svc]
    h += ["  virtual %s = {}) = 0;" % method_signature(o) for o in ops]
    h += ["};", "",
          "// Their implementation, one part of the group's Client.",
          "class %s : public virtual %s, public virtual ClientCore {" % (impl, svc), " public:"]
    h += ["  %s = {}) override;" % method_signature(o) for o in ops]
    h += ["", " protected:", "  %s() = default;" % impl, "};", "", "}  // namespace %s" % ns, ""]
    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/%s/%s_service.h"' % (g, stem), ""]
    c += ['#include "swagger/generated/client/%s/%s_responses.h"' % (g, o["stem"]) for o in ops]
    c += ["", "namespace %s {" % ns, ""]
    for o in ops:
        c += [method_signature(o, impl + "::") + ") {",
              "  return submit%s(*transport, *formats, %s);" % (o["name"], forwarded_args(o)), "}", ""]
    c += ["}  // namespace %s" % ns, ""]
    return "\n".join(h), "\n".join(c)


def emit_area_header(g, stem, ops):
    """<area>.h: what a caller of one area file's operations includes. Beside the service, each
    operation's parameter record and responses, and its descriptor: Operation<Params> names the
    operation and sends it, so that a caller that holds the record needs nothing else."""
    ns = "drelm::api::client"
    member = area_member(stem)
    h = ["#pragma once", "// Generated from the API description. Do not edit."]
    if any(o["download"] for o in ops):
        h.append("#include <iosfwd>")
    h += ["#include <memory>", "", '#include "swagger/generated/client/cloud_api.h"',
          '#include "swagger/generated/client/%s/%s_service.h"' % (g, stem)]
    for o in ops:
        h.append('#include "swagger/generated/client/%s/%s_parameters.h"' % (g, o["stem"]))
        h.append('#include "swagger/generated/client/%s/%s_responses.h"' % (g, o["stem"]))
    h += ["", "namespace %s {" % ns, ""]
    group = g[0].upper() + g[1:]
    for o in ops:
        params, ok = "%s::%s" % (g, o["params_type"]), "%s::%s" % (g, o["success"]["type"])
        writer = ", std::ostream& writer" if o["download"] else ""
        h += ["template <>", "struct Operation<%s> {" % params,
              "  static constexpr const char* ID = %s;" % cstr(o["id"]),
              "  using Response = %s;" % ok,
              "  static ::sdk::core::Result<std::unique_ptr<Response>> send(const CloudAPI& api, const %s& p," % params,
              "                                                           const ::sdk::openapi::AuthInfo& authInfo%s) {" % writer,
              "    return api.%s.%s->%s(p, authInfo%s);" % (group, member, o["name"], ", writer" if o["download"] else ""),
              "  }", "};", ""]
    h += ["}  // namespace %s" % ns, ""]
    return "\n".join(h)


def emit_group(g, areas):
    """areas: the area file stems that hold operations of group g, in name order."""
    ns = "drelm::api::client::" + g
    names = [area_member(a) for a in areas]
    # Group: the handle CloudAPI holds.
    gh = ["#pragma once", "// Generated from the API description. Do not edit.",
          "#include <cstddef>", "#include <memory>", "", "namespace %s {" % ns, "",
          "class ClientService;"]
    gh += ["class %sService;" % n for n in names]
    gh += ["",
           "// The group's service as a whole (->, *), and the same object by area file (Machines->...):",
           "// a caller that reaches it by area needs only the headers <area>_service.h of the files it",
           "// calls, never the whole group's.",
           "class Group {", " public:", "  Group();", "  explicit Group(std::unique_ptr<ClientService> service);",
           "  Group(Group&&) noexcept;", "  Group& operator=(Group&&) noexcept;", "  ~Group();", "",
           "  ClientService* operator->() const { return service_.get(); }",
           "  ClientService& operator*() const { return *service_; }",
           "  ClientService* get() const { return service_.get(); }",
           "  explicit operator bool() const { return service_ != nullptr; }",
           "  friend bool operator==(const Group& g, std::nullptr_t) { return g.service_ == nullptr; }", ""]
    gh += ["  %sService* %s = nullptr;" % (n, n) for n in names]
    gh += ["", " private:", "  std::unique_ptr<ClientService> service_;", "};", "",
           "}  // namespace %s" % ns, ""]

    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <memory>", "",
         '#include "swagger/generated/client/%s/%s_base.h"' % (g, g),
         '#include "swagger/generated/client/%s/%s_group.h"' % (g, g)]
    h += ['#include "swagger/generated/client/%s/%s_service.h"' % (g, a) for a in areas]
    h += ["", "namespace %s {" % ns, "",
          "// Every operation of the group.",
          "class ClientService%s {" % "".join(
              (" :" if i == 0 else ",") + " public virtual %sService" % n for i, n in enumerate(names)),
          " public:", "  virtual ~ClientService() = default;",
          "  virtual void SetTransport(%s transport) = 0;" % TRANSPORT, "};", "",
          "class Client final : public ClientService, public virtual ClientCore%s {" % "".join(
              ", public %sClient" % n for n in names),
          " public:",
          "  Client(%s transport, const ::sdk::openapi::Registry& formats)" % TRANSPORT,
          "      : ClientCore(std::move(transport), formats) {}",
          "  void SetTransport(%s t) override { transport = std::move(t); }" % TRANSPORT, "};", "",
          "std::unique_ptr<ClientService> New(%s transport," % TRANSPORT,
          "                                   const ::sdk::openapi::Registry& formats);", "",
          "}  // namespace %s" % ns, ""]
    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/%s/%s_client.h"' % (g, g), "", "#include <utility>", "",
         "namespace %s {" % ns, "",
         "std::unique_ptr<ClientService> New(%s transport," % TRANSPORT,
         "                                   const ::sdk::openapi::Registry& formats) {",
         "  return std::make_unique<Client>(std::move(transport), formats);", "}", "",
         "Group::Group() = default;",
         "Group::Group(std::unique_ptr<ClientService> service) : service_(std::move(service)) {"]
    if names:
        c.append("  if (!service_) return;")
    c += ["  %s = service_.get();" % n for n in names]
    c += ["}", "",
          "// A moved-from group is empty: no area pointer outlives the service it points into.",
          "Group::Group(Group&& other) noexcept { *this = std::move(other); }", "",
          "Group& Group::operator=(Group&& other) noexcept {",
          "  if (this == &other) return *this;",
          "  service_ = std::move(other.service_);"]
    c += ["  %s = std::exchange(other.%s, nullptr);" % (n, n) for n in names]
    c += ["  return *this;", "}", "", "Group::~Group() = default;", "",
          "}  // namespace %s" % ns, ""]
    return "\n".join(gh), "\n".join(h), "\n".join(c)


def emit_root(host, base_path, schemes):
    caps = [g[0].upper() + g[1:] for g in GROUPS]
    # cloud_api.h: the root alone, over each group's Group; api_client.h: the whole client.
    r = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <memory>", "#include <optional>", "#include <string>", "#include <vector>", "",
         '#include "sdk/openapi/runtime.h"', '#include "sdk/openapi/transport.h"']
    r += ['#include "swagger/generated/client/%s/%s_group.h"' % (g, g) for g in GROUPS]
    r += ["", "namespace drelm::api::client {", "",
          "inline constexpr const char* DefaultHost = %s;" % cstr(host),
          "inline constexpr const char* DefaultBasePath = %s;" % cstr(base_path),
          "std::vector<std::string> DefaultSchemes();", "",
          "struct TransportConfig {", "  std::string Host;", "  std::string BasePath;",
          "  std::vector<std::string> Schemes;", "",
          "  TransportConfig& WithHost(std::string host) {", "    Host = std::move(host);", "    return *this;", "  }",
          "  TransportConfig& WithBasePath(std::string basePath) {", "    BasePath = std::move(basePath);",
          "    return *this;", "  }",
          "  TransportConfig& WithSchemes(std::vector<std::string> schemes) {", "    Schemes = std::move(schemes);",
          "    return *this;", "  }", "};", "",
          "TransportConfig DefaultTransportConfig();", "",
          "class CloudAPI;", "",
          "// An operation's descriptor, found by its parameter record: ID, its operation ID; Response,",
          "// its success; send(api, params, authInfo), the call through api. Each area's callers' header",
          "// <group>/<area>.h defines those of its operations.",
          "template <class Params>",
          "struct Operation;", "",
          "class CloudAPI {", " public:"]
    r += ["  %s::Group %s;" % (g, cap) for g, cap in zip(GROUPS, caps)]
    r += ["  %s Transport;" % TRANSPORT, "",
          "  // Not safe against requests in flight.",
          "  void SetTransport(%s transport);" % TRANSPORT, "};", "",
          "// No registry: the runtime's default one.",
          "CloudAPI New(%s transport," % TRANSPORT,
          "             const ::sdk::openapi::Registry* formats = nullptr);",
          "CloudAPI NewHTTPClientWithConfig(const ::sdk::openapi::Registry* formats,",
          "                                 const std::optional<TransportConfig>& cfg);",
          "CloudAPI NewHTTPClient(const ::sdk::openapi::Registry* formats = nullptr);",
          "// The client built with the default settings, made on first use.",
          "CloudAPI& Default();", "", "}  // namespace drelm::api::client", ""]
    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "// The whole client: the root and every operation of every group.",
         '#include "swagger/generated/client/cloud_api.h"']
    h += ['#include "swagger/generated/client/%s/%s_client.h"' % (g, g) for g in GROUPS]
    h.append("")
    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/api_client.h"', "", '#include "sdk/openapi/transport.h"', "",
         "namespace drelm::api::client {", "",
         "std::vector<std::string> DefaultSchemes() { return {%s}; }" % ", ".join(cstr(s) for s in schemes), "",
         "TransportConfig DefaultTransportConfig() {",
         "  return TransportConfig{DefaultHost, DefaultBasePath, DefaultSchemes()};", "}", "",
         "void CloudAPI::SetTransport(%s transport) {" % TRANSPORT,
         "  Transport = transport;"]
    c += ["  %s->SetTransport(transport);" % cap for cap in caps]
    c += ["}", "",
          "CloudAPI New(%s transport," % TRANSPORT,
          "             const ::sdk::openapi::Registry* formats) {",
          "  const ::sdk::openapi::Registry& f = formats ? *formats : ::sdk::openapi::defaultFormats();",
          "  CloudAPI api;", "  api.Transport = transport;"]
    c += ["  api.%s = %s::Group(%s::New(transport, f));" % (cap, g, g) for g, cap in zip(GROUPS, caps)]
    c += ["  return api;", "}", "",
          "CloudAPI NewHTTPClientWithConfig(const ::sdk::openapi::Registry* formats,",
          "                                 const std::optional<TransportConfig>& cfg) {",
          "  TransportConfig c = cfg ? *cfg : DefaultTransportConfig();",
          "  return New(::sdk::openapi::newRuntime(c.Host, c.BasePath, c.Schemes), formats);", "}", "",
          "CloudAPI NewHTTPClient(const ::sdk::openapi::Registry* formats) {",
          "  return NewHTTPClientWithConfig(formats, std::nullopt);", "}", "",
          "CloudAPI& Default() {", "  static CloudAPI api = NewHTTPClient();", "  return api;", "}", "",
          "}  // namespace drelm::api::client", ""]
    return "\n".join(r), "\n".join(h), "\n".join(c)


def area_index(areas_dir):
    """Which area file (by stem) defines each operation ID and each model."""
    index = {}
    for fn in sorted(os.listdir(areas_dir)):
        if not fn.endswith(".json"):
            continue
        with open(os.path.join(areas_dir, fn)) as f:
            area = json.load(f)
        stem = fn[:-len(".json")]
        index.setdefault(stem, set())
        for methods in area.get("paths", {}).values():
            for op in methods.values():
                index[stem].add(("op", op.get("operationId")))
        for name in area.get("definitions", {}):
            index[stem].add(("model", name))
    return index


def emit_inventory(areas, ops, models):
    """One tab-separated table per area file of what was generated from it, for the inventory test:
    op<TAB>ID<TAB>METHOD<TAB>path<TAB>group<TAB>statuses<TAB>xfields, model<TAB>name<TAB>keys."""
    rows = {}
    for o in ops:
        statuses = ",".join(str(c) for c in sorted(r["code"] for r in o["responses"]))
        xfields = "yes" if any(q.place == "header" and q.wire == "X-Fields" for q in o["params"]) else "no"
        rows[("op", o["id"])] = "\t".join(["op", o["id"], o["method"], o["path"], o["group"], statuses, xfields])
    for n, m in models.items():
        keys = ",".join(f.key for f in m["fields"]) or "-"
        rows[("model", n)] = "\t".join(["model", n, keys])
    files = {}
    for stem, names in areas.items():
        lines = sorted(rows[k] for k in names if k in rows)
        files["inventory/%s.tsv" % stem] = "".join(line + "\n" for line in lines)
    return files


def emit_group_files(g, ops, area_of, areas_dir, files):
    by_area = {}
    for o in ops:
        by_area.setdefault(area_of[o["id"]], []).append(o)
    reserved = {"Group", "ClientCore", "ClientOption"}
    taken = {}
    for o in ops:
        for t in [o["name"], o["params_type"], o["name"] + "Reader", "submit" + o["name"],
                  "New" + o["params_type"]] + [r["type"] for r in o["responses"]]:
            if t in reserved:
                raise GenError("%s: operation %s: the name %s clashes with the group's %s" %
                               (o["file"], o["id"], t, t), located=True)
            taken[t] = "operation %s" % o["id"]
    members = {}
    for stem in sorted(by_area):
        src = os.path.join(areas_dir, stem + ".json")
        n = at(src, area_member, stem)
        if n in members:
            raise GenError("%s: its services would be named %s, as those of %s" %
                           (src, n, os.path.join(areas_dir, members[n] + ".json")), located=True)
        members[n] = stem
        for t in (n + "Service", n + "Client"):
            if t in taken:
                raise GenError("%s: the name of its services, %s, is taken by %s" % (src, t, taken[t]),
                               located=True)
    files["client/%s/%s_base.h" % (g, g)] = emit_group_base(g)
    for stem in sorted(by_area):
        ah, ac = emit_area(g, stem, by_area[stem])
        files["client/%s/%s_service.h" % (g, stem)], files["client/%s/%s_service.cpp" % (g, stem)] = ah, ac
        caller = "client/%s/%s.h" % (g, stem)
        if caller in files:
            raise GenError("%s: its callers' header %s is also another file's name" %
                           (os.path.join(areas_dir, stem + ".json"), caller), located=True)
        files[caller] = emit_area_header(g, stem, by_area[stem])
    gg, gh, gc = emit_group(g, sorted(by_area))
    files["client/%s/%s_group.h" % (g, g)] = gg
    files["client/%s/%s_client.h" % (g, g)], files["client/%s/%s_client.cpp" % (g, g)] = gh, gc


def generate(args):
    root, raw_ops, defs, def_src = load(args.root, args.areas)
    models = {}
    for n in sorted(defs):
        models[n] = at("%s: model %s" % (def_src[n], n), build_model, n, defs[n], defs)
    ops, ids = [], {}
    for src, path, method, op in sorted(raw_ops, key=lambda x: (x[1], x[2])):
        oid = op.get("operationId") if isinstance(op, dict) else None
        what = "operation %s" % oid if isinstance(oid, str) and oid else "operation %s %s" % (method.upper(), path)
        o = at("%s: %s" % (src, what), build_op, path, method, op, root, defs)
        if o["id"] in ids:
            raise GenError("%s: operation %s: the ID is defined twice (also in %s)" % (src, o["id"], ids[o["id"]]),
                           located=True)
        ids[o["id"]] = src
        o["file"] = src
        o["secrets"] = secret_marks(o, models)
        ops.append(o)
    stems = file_stems(models)
    mark_recursive(models)
    files = {}
    for n, m in models.items():
        h, c = emit_model(m, stems)
        files["models/%s.h" % stems[n]] = h
        files["models/%s.cpp" % stems[n]] = c
    areas = area_index(args.areas)
    area_of = {name: stem for stem, names in areas.items() for kind, name in names if kind == "op"}
    by_group = {g: sorted([o for o in ops if o["group"] == g], key=lambda o: o["name"]) for g in GROUPS}
    for g in GROUPS:
        names = set()
        for o in by_group[g]:
            if o["name"] in names or o["name"] in ("SetTransport", "New", "Client", "ClientService"):
                raise GenError("%s: operation %s: the method name %s clashes" % (o["file"], o["id"], o["name"]),
                               located=True)
            names.add(o["name"])
        op_stems = file_stems([o["name"] for o in by_group[g]])
        for o in by_group[g]:
            o["stem"] = op_stems[o["name"]]
            ns = "drelm::api::client::" + g
            where = "%s: operation %s" % (o["file"], o["id"])
            ph, pc = at(where, emit_params, o, stems, ns)
            rh, rc = at(where, emit_responses, o, stems, ns)
            base = "client/%s/%s" % (g, o["stem"])
            files[base + "_parameters.h"], files[base + "_parameters.cpp"] = ph, pc
            files[base + "_responses.h"], files[base + "_responses.cpp"] = rh, rc
        emit_group_files(g, by_group[g], area_of, args.areas, files)
    rr, rh, rc = emit_root(args.host, root.get("basePath", "/"), root.get("schemes", ["https"]))
    files["client/cloud_api.h"], files["client/api_client.h"], files["client/api_client.cpp"] = rr, rh, rc
    files.update(emit_inventory(areas, ops, models))
    return files, len(ops), len(models)


def model_sources(args, wanted):
    """The .cpp files of the models with the given file stems and of every model they reference or
    embed, transitively: what a program that uses only those models must compile."""
    _, _, defs, def_src = load(args.root, args.areas)
    models = {n: at("%s: model %s" % (def_src[n], n), build_model, n, defs[n], defs) for n in sorted(defs)}
    stems = file_stems(models)
    by_stem = {stem: n for n, stem in stems.items()}
    todo = []
    for w in wanted:
        if w not in by_stem:
            raise GenError("no model has the file models/%s.h" % w)
        todo.append(by_stem[w])
    seen = set()
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo += sorted(models[n]["refs"] | models[n]["embeds"])
    return sorted(os.path.join(args.out, "models", stems[n] + ".cpp") for n in seen)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--areas", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--host", default="api.drelm.cloud")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--list-file", help="also write the list --list prints to this file")
    ap.add_argument("--model-sources", metavar="STEM,...",
                    help="print the .cpp files (;-separated) of these models and of all they use; write nothing")
    args = ap.parse_args()
    try:
        if args.model_sources is not None:
            print(";".join(model_sources(args, [w for w in args.model_sources.split(",") if w])), end="")
            return 0
        files, nops, nmodels = generate(args)
    except GenError as e:
        print("apigen: %s" % e, file=sys.stderr)
        return 1
    except Exception as e:  # a fault of the generator itself; still one line, never a traceback
        print("apigen: internal error: %s: %s" % (type(e).__name__, e), file=sys.stderr)
        return 2
    listing = ";".join(os.path.join(args.out, p) for p in sorted(files))
    if args.list:
        print(listing, end="")
        return 0
    for rel, text in files.items():
        path = os.path.join(args.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if os.path.exists(path):
            with open(path) as f:
                if f.read() == text:
                    continue
        with open(path, "w") as f:
            f.write(text)
    if args.list_file:
        with open(args.list_file, "w") as f:
            f.write(listing)
    # A stamp for the build, touched on every run even when nothing else changed.
    with open(os.path.join(args.out, "apigen.stamp"), "w") as f:
        f.write("%d operations, %d models\n" % (nops, nmodels))
    print("apigen: %d operations, %d models" % (nops, nmodels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
