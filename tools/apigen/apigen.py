#!/usr/bin/env python3
"""Turns the API description (swagger/api.json and swagger/api/*.json) into the C++ client.

Output, under --out: client/api_support.h, client/api_client.{h,cpp},
client/<group>/<group>_client.{h,cpp}, client/<group>/<op>_{parameters,responses}.{h,cpp} and
models/<model>.{h,cpp}. Models are a struct plus a static field table; operations a params
struct, a reader and typed responses; the generic codec lives in sdk/openapi. inventory/<area>.tsv
lists, per area file, the operations and models generated from it (tests/api/inventory/ holds
the expected tables in the same format).

--list prints the files that would be written (";"-separated, for CMake) and writes nothing.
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
    pass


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

def load(root_path, areas_dir):
    with open(root_path) as f:
        root = json.load(f)
    paths, defs, sources = {}, {}, {}
    for fn in sorted(os.listdir(areas_dir)):
        if not fn.endswith(".json"):
            continue
        with open(os.path.join(areas_dir, fn)) as f:
            area = json.load(f)
        for p, methods in area.get("paths", {}).items():
            for m, op in methods.items():
                key = (p, m.lower())
                if key in sources:
                    raise GenError("%s %s defined twice (%s, %s)" % (m.upper(), p, sources[key], fn))
                sources[key] = fn
                paths.setdefault(p, {})[m.lower()] = op
        for name, d in area.get("definitions", {}).items():
            if name in defs:
                raise GenError("definition %s defined twice" % name)
            defs[name] = d
    return root, paths, defs


def ref_name(ref, defs):
    if not ref.startswith("#/definitions/"):
        raise GenError("unsupported $ref %s" % ref)
    name = ref[len("#/definitions/"):]
    if name not in defs:
        raise GenError("$ref to unknown definition %s" % name)
    return name


MODELS_NS = "::drelm::api::models"
PRIMS = {"string": "std::string", "boolean": "bool", "number": "double"}


def prim_type(schema):
    t = schema.get("type")
    if t == "integer":
        return "int32_t" if schema.get("format") == "int32" else "int64_t"
    if t in PRIMS:
        return PRIMS[t]
    return None


def is_free_form(schema):
    return not any(k in schema for k in ("type", "$ref", "allOf", "items", "properties", "enum"))


def value_type(schema, defs, refs):
    """C++ type of a list element or a payload."""
    if "$ref" in schema:
        n = ref_name(schema["$ref"], defs)
        refs.add(n)
        return "std::shared_ptr<%s::%s>" % (MODELS_NS, n)
    if schema.get("type") == "array":
        return "std::vector<%s>" % value_type(schema.get("items", {}), defs, refs)
    p = prim_type(schema)
    if p:
        return p
    if is_free_form(schema):
        return "::sdk::openapi::JsonValue"
    raise GenError("unsupported schema %s" % json.dumps(schema))


# ---- models ----

class Field:
    pass


def build_model(name, d, defs):
    props = d.get("properties", {})
    required = set(d.get("required", []))
    for r in required:
        if r not in props:
            raise GenError("%s: required %s is not a property" % (name, r))
    order = d.get("x-order")
    if order is not None:
        if sorted(order) != sorted(props):
            raise GenError("%s: x-order must list every property once" % name)
        keys = order
    else:
        keys = sorted(props, key=lambda k: k.encode())
    fields, embeds, refs, seen = [], set(), set(), set()
    for key in keys:
        s = props[key]
        f = Field()
        f.key, f.required = key, key in required
        f.name = s.get("x-go-name") or go_name(key)
        if f.name in seen:
            raise GenError("%s: two fields named %s" % (name, f.name))
        seen.add(f.name)
        f.member = safe_member(f.name, name, MODEL_METHODS)
        f.embedded, f.omit, f.enum, f.read_only = False, False, s.get("enum"), bool(s.get("readOnly"))
        f.minimum, f.maximum = s.get("minimum"), s.get("maximum")
        if "allOf" in s:
            if len(s["allOf"]) != 1 or "$ref" not in s["allOf"][0]:
                raise GenError("%s.%s: allOf must hold exactly one $ref" % (name, key))
            n = ref_name(s["allOf"][0]["$ref"], defs)
            embeds.add(n)
            f.type, f.embedded = "%s::%s" % (MODELS_NS, n), True
        elif "$ref" in s:
            f.type = value_type(s, defs, refs)
            f.omit = not f.required
        elif s.get("type") == "array":
            f.type = "std::optional<%s>" % value_type(s, defs, refs)
        elif is_free_form(s):
            f.type, f.omit = "::sdk::openapi::JsonValue", not f.required
        else:
            p = prim_type(s)
            if p is None:
                raise GenError("%s.%s: unsupported schema" % (name, key))
            nullable = s.get("x-nullable")
            if f.required:
                f.type = p if nullable is False else "std::optional<%s>" % p
            else:
                f.type = "std::optional<%s>" % p if nullable is True else p
                f.omit = True
        if f.enum is not None and prim_type(s) != "std::string":
            raise GenError("%s.%s: enum only on text" % (name, key))
        fields.append(f)
    return {"name": name, "fields": fields, "embeds": embeds, "refs": refs - embeds - {name}}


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
    h += ["",
          "  static const ::sdk::openapi::ModelInfo& info();",
          "  ::sdk::core::Result<void> Validate(const ::sdk::openapi::Registry& formats) const;",
          "  ::sdk::core::Result<void> ContextValidate(const ::sdk::core::Context& ctx,",
          "                                            const ::sdk::openapi::Registry& formats) const;",
          "  ::sdk::core::Result<std::string> MarshalBinary() const;",
          "  ::sdk::core::Result<void> UnmarshalBinary(std::string_view data);",
          "};", "", "}  // namespace drelm::api::models", ""]

    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/models/%s.h"' % stems[name], ""]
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
                                   ("kReadOnly", f.read_only)) if on]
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
          "  return ::sdk::openapi::contextValidateModel(info(), this, ctx, formats, false);", "}", "",
          "::sdk::core::Result<std::string> %s::MarshalBinary() const {" % name,
          "  return ::sdk::openapi::marshalBinary(*this);", "}", "",
          "::sdk::core::Result<void> %s::UnmarshalBinary(std::string_view data) {" % name,
          "  return ::sdk::openapi::unmarshalBinary(*this, data);", "}", "",
          "}  // namespace drelm::api::models", ""]
    return "\n".join(h), "\n".join(c)


# ---- operations ----

class Param:
    pass


def build_param(p, op_id, defs, refs):
    q = Param()
    q.wire, q.place = p["name"], p["in"]
    q.required = bool(p.get("required")) or q.place == "path"
    q.default = p.get("default")
    q.has_default = "default" in p
    q.name = p.get("x-go-name") or go_name(q.wire)
    t = p.get("type")
    if q.place == "header":
        if q.wire != "X-Fields":
            raise GenError("%s: header %s: only X-Fields is supported" % (op_id, q.wire))
        q.type = "std::optional<std::string>"
    elif q.place == "body":
        s = p.get("schema", {})
        if "$ref" in s:
            q.type = value_type(s, defs, refs)
            q.body_kind = "ref"
        elif s.get("type") == "array":
            q.type = "std::optional<%s>" % value_type(s, defs, refs)
            q.body_kind = "list"
        else:
            raise GenError("%s: unsupported body schema" % op_id)
    elif q.place == "formData":
        q.type = "std::shared_ptr<::sdk::openapi::NamedReader>" if t == "file" else "std::string"
    elif q.place in ("path", "query"):
        if t == "array":
            it = p.get("items", {})
            if p.get("collectionFormat", "csv") != "csv":
                raise GenError("%s.%s: only csv lists" % (op_id, q.wire))
            if it.get("type") not in ("string", "integer"):
                raise GenError("%s.%s: lists of text or integers only" % (op_id, q.wire))
            q.type = "std::optional<std::vector<%s>>" % (
                "std::string" if it["type"] == "string" else "int64_t")
        else:
            base = {"string": "std::string", "integer": "int64_t", "boolean": "bool",
                    "number": "double"}.get(t)
            if base is None or (q.place == "path" and base not in ("std::string", "int64_t")):
                raise GenError("%s.%s: unsupported parameter type %s" % (op_id, q.wire, t))
            q.type = base if q.required else "std::optional<%s>" % base
    else:
        raise GenError("%s.%s: unsupported place %s" % (op_id, q.wire, q.place))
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


def build_op(path, method, op, root, defs):
    op_id = op.get("operationId")
    if not op_id:
        raise GenError("%s %s: no operationId" % (method.upper(), path))
    tags = op.get("tags", [])
    if len(tags) != 1 or tags[0] not in GROUPS:
        raise GenError("%s: exactly one tag of %s" % (op_id, GROUPS))
    o = {"id": op_id, "group": tags[0], "path": path, "method": method.upper()}
    o["name"] = op.get("x-method-name") or op_id[0].upper() + op_id[1:]
    o["error_name"] = op.get("x-error-name") or op_id[0].lower() + op_id[1:]
    o["consumes"] = op.get("consumes", root.get("consumes", ["application/json"]))
    o["produces"] = op.get("produces", root.get("produces", ["application/json"]))
    o["schemes"] = op.get("schemes", root.get("schemes", ["https"]))
    refs = set()
    params = [build_param(p, op_id, defs, refs) for p in op.get("parameters", [])]
    names = set()
    for q in params:
        if q.name in names:
            raise GenError("%s: two parameters named %s" % (op_id, q.name))
        names.add(q.name)
        if q.name in PARAM_RESERVED and q.wire != "X-Fields":
            raise GenError("%s.%s: field %s clashes with a record method; set x-go-name" %
                           (op_id, q.wire, q.name))
    wired = set(re.findall(r"{([^}]+)}", path))
    if wired != {q.wire for q in params if q.place == "path"}:
        raise GenError("%s: path placeholders and path parameters differ" % op_id)
    head = [q for q in params if q.place == "header"]
    rest = sorted([q for q in params if q.place != "header"], key=lambda q: q.wire.encode())
    o["params"] = head + rest
    o["params_type"] = o["name"] + "Params"
    o["responses"] = []
    successes = 0
    for code_s, r in sorted(op.get("responses", {}).items()):
        code = int(code_s)
        if code not in STATUS_SUFFIX:
            raise GenError("%s: no response name for status %d" % (op_id, code))
        resp = {"code": code, "type": o["name"] + STATUS_SUFFIX[code],
                "text_name": o["error_name"] + STATUS_SUFFIX[code], "success": 200 <= code < 300}
        successes += resp["success"]
        s = r.get("schema")
        resp["payload"] = None
        if s is not None:
            resp["payload"] = value_type(s, defs, refs)
            resp["payload_model"] = ref_name(s["$ref"], defs) if "$ref" in s else None
        o["responses"].append(resp)
    if successes != 1:
        raise GenError("%s: exactly one success status" % op_id)
    o["success"] = next(r for r in o["responses"] if r["success"])
    o["refs"] = refs
    return o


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
         "namespace %s {" % ns, ""]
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
            c.append("  if (%s) {" % q.name)
            c.append("    if (auto r = ::sdk::openapi::writeBody(req, ::sdk::openapi::jsonBody(%s)); !r) return r;"
                     % q.name)
            c.append("  }")
            continue
        elif "NamedReader" in q.type:
            call = "::sdk::openapi::writeFile(req, %s, %s)" % (w, q.name)
        else:
            call = "::sdk::openapi::writeForm(req, %s, %s)" % (w, q.name)
        c.append("  if (auto r = %s; !r) return r;" % call)
    c += ["  return {};", "}", "", "}  // namespace %s" % ns, ""]
    return "\n".join(h), "\n".join(c)


def emit_responses(o, stems, ns):
    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <memory>", "#include <string>", "#include <vector>", "",
         '#include "sdk/core/error.h"', '#include "sdk/openapi/runtime.h"']
    for r in sorted(o["refs"]):
        h.append('#include "swagger/generated/models/%s.h"' % stems[r])
    h += ["", "namespace %s {" % ns, ""]
    for r in o["responses"]:
        bases = "public ::sdk::openapi::TypedResponse"
        if not r["success"]:
            bases += ", public ::sdk::core::ErrorPayload"
        h.append("// %d%s." % (r["code"], "" if r["success"] else ", returned as the error"))
        h.append("class %s final : %s {" % (r["type"], bases))
        h.append(" public:")
        h.append("  static constexpr int kCode = %d;" % r["code"])
        if r["payload"]:
            h.append("  static constexpr bool kHasPayload = true;")
            h.append("  %s Payload;" % r["payload"])
            h.append("  const %s& GetPayload() const { return Payload; }" % r["payload"])
            h.append("  ::sdk::core::Result<void> readResponse(const ::sdk::openapi::ClientResponse& response,")
            h.append("                                         const ::sdk::openapi::Consumer& consumer,")
            h.append("                                         const ::sdk::openapi::Registry& formats);")
        else:
            h.append("  static constexpr bool kHasPayload = false;")
        h.append("  std::string Error() const override;")
        if not r["success"]:
            h.append("  std::string message() const override { return Error(); }")
        h += ["};", ""]
    reader = o["name"] + "Reader"
    h += ["class %s final : public ::sdk::openapi::ClientResponseReader {" % reader, " public:",
          "  explicit %s(const ::sdk::openapi::Registry& formats) : formats(&formats) {}" % reader,
          "  ::sdk::core::Result<std::unique_ptr<::sdk::openapi::TypedResponse>> ReadResponse(",
          "      const ::sdk::openapi::ClientResponse& response, const ::sdk::openapi::Consumer& consumer) override;",
          "  const ::sdk::openapi::Registry* formats;", "};", "", "}  // namespace %s" % ns, ""]

    g = o["group"]
    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/%s/%s_responses.h"' % (g, o["stem"]),
         '#include "swagger/generated/client/%s/%s_parameters.h"' % (g, o["stem"]),
         '#include "swagger/generated/client/%s/%s_client.h"' % (g, g), "",
         "namespace %s {" % ns, ""]
    head = "[%s %s]" % (o["method"], o["path"])
    for r in o["responses"]:
        if r["payload"]:
            c.append("std::string %s::Error() const {" % r["type"])
            c.append("  return %s + ::sdk::openapi::printPayload(Payload);" %
                     cstr("%s[%d] %s  " % (head, r["code"], r["text_name"])))
            c += ["}", ""]
            c.append("::sdk::core::Result<void> %s::readResponse(const ::sdk::openapi::ClientResponse& response," % r["type"])
            c.append("                                         const ::sdk::openapi::Consumer& consumer,")
            c.append("                                         const ::sdk::openapi::Registry&) {")
            # A payload needs the whole body: a cut-off or stalled body fails here, and only here.
            if r["payload_model"]:
                c.append("  Payload = std::make_shared<%s::%s>();" % (MODELS_NS, r["payload_model"]))
            else:
                c.append("  Payload = {};")
            c.append("  std::string body;")
            c.append("  if (auto read = response.readAll(body); !read) return read;")
            if r["payload_model"]:
                c.append("  return ::sdk::openapi::consumeModel(consumer, body, *Payload);")
            else:
                c.append("  return ::sdk::openapi::consumeValue(consumer, body, Payload);")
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
        c.append("    case %d: return ::drelm::api::client::%s<%s>(response, consumer, *formats);" %
                 (r["code"], fn, r["type"]))
    c += ["    default: return ::sdk::core::fail(::sdk::openapi::newAPIError(response));", "  }", "}", ""]
    ok = o["success"]["type"]
    c += ["::sdk::core::Result<std::unique_ptr<%s>> Client::%s(" % (ok, o["name"]),
          "    ::drelm::api::client::ParamsArg<%s> params, const ::sdk::openapi::AuthInfo& authInfo," % o["params_type"],
          "    const std::vector<ClientOption>& opts) {",
          "  %s fallback;" % o["params_type"],
          "  if (!params) fallback = New%s();" % o["params_type"],
          "  const %s& p = params ? *params : fallback;" % o["params_type"],
          "  %s reader(*formats);" % reader,
          "  ::sdk::openapi::ClientOperation op;",
          "  op.ID = %s;" % cstr(o["id"]),
          "  op.Method = %s;" % cstr(o["method"]),
          "  op.PathPattern = %s;" % cstr(o["path"]),
          "  op.ProducesMediaTypes = {%s};" % ", ".join(cstr(x) for x in o["produces"]),
          "  op.ConsumesMediaTypes = {%s};" % ", ".join(cstr(x) for x in o["consumes"]),
          "  op.Schemes = {%s};" % ", ".join(cstr(x) for x in o["schemes"]),
          "  op.Params = &p;", "  op.Reader = &reader;", "  op.AuthInfoWriter = authInfo;",
          "  op.Ctx = p.Context;", "  op.Client = p.HTTPClient;",
          "  return ::drelm::api::client::submit<%s>(*transport, op, opts);" % ok, "}", "",
          "}  // namespace %s" % ns, ""]
    return "\n".join(h), "\n".join(c)


def emit_group(g, ops):
    ns = "drelm::api::client::" + g
    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <functional>", "#include <memory>", "#include <vector>", "",
         '#include "swagger/generated/client/api_support.h"', "", "namespace %s {" % ns, "",
         "// Changes an operation's descriptor before it is submitted.",
         "using ClientOption = std::function<void(::sdk::openapi::ClientOperation&)>;", ""]
    for o in ops:
        h.append("struct %s;" % o["params_type"])
        h.append("class %s;" % o["success"]["type"])
    sig = lambda o: ("::sdk::core::Result<std::unique_ptr<%s>> %s(::drelm::api::client::ParamsArg<%s> params,"
                     " const ::sdk::openapi::AuthInfo& authInfo, const std::vector<ClientOption>& opts"
                     % (o["success"]["type"], o["name"], o["params_type"]))
    h += ["", "class ClientService {", " public:", "  virtual ~ClientService() = default;"]
    for o in ops:
        h.append("  virtual %s = {}) = 0;" % sig(o))
    h += ["  virtual void SetTransport(std::shared_ptr<::sdk::openapi::ClientTransport> transport) = 0;",
          "};", "",
          "class Client final : public ClientService {", " public:",
          "  Client(std::shared_ptr<::sdk::openapi::ClientTransport> transport, const ::sdk::openapi::Registry& formats)",
          "      : transport(std::move(transport)), formats(&formats) {}"]
    for o in ops:
        h.append("  %s = {}) override;" % sig(o))
    h += ["  void SetTransport(std::shared_ptr<::sdk::openapi::ClientTransport> t) override { transport = std::move(t); }",
          "", "  std::shared_ptr<::sdk::openapi::ClientTransport> transport;",
          "  const ::sdk::openapi::Registry* formats;", "};", "",
          "std::unique_ptr<ClientService> New(std::shared_ptr<::sdk::openapi::ClientTransport> transport,",
          "                                   const ::sdk::openapi::Registry& formats);", "",
          "}  // namespace %s" % ns, ""]
    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/%s/%s_client.h"' % (g, g), "", "namespace %s {" % ns, "",
         "std::unique_ptr<ClientService> New(std::shared_ptr<::sdk::openapi::ClientTransport> transport,",
         "                                   const ::sdk::openapi::Registry& formats) {",
         "  return std::make_unique<Client>(std::move(transport), formats);", "}", "",
         "}  // namespace %s" % ns, ""]
    return "\n".join(h), "\n".join(c)


def emit_root(host, base_path, schemes):
    caps = [g[0].upper() + g[1:] for g in GROUPS]
    h = ["#pragma once", "// Generated from the API description. Do not edit.",
         "#include <memory>", "#include <optional>", "#include <string>", "#include <vector>", ""]
    h += ['#include "swagger/generated/client/%s/%s_client.h"' % (g, g) for g in GROUPS]
    h += ["", "namespace drelm::api::client {", "",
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
          "class CloudAPI {", " public:"]
    h += ["  std::unique_ptr<%s::ClientService> %s;" % (g, cap) for g, cap in zip(GROUPS, caps)]
    h += ["  std::shared_ptr<::sdk::openapi::ClientTransport> Transport;", "",
          "  // Not safe against requests in flight.",
          "  void SetTransport(std::shared_ptr<::sdk::openapi::ClientTransport> transport);", "};", "",
          "// No registry: the runtime's default one.",
          "CloudAPI New(std::shared_ptr<::sdk::openapi::ClientTransport> transport,",
          "             const ::sdk::openapi::Registry* formats = nullptr);",
          "CloudAPI NewHTTPClientWithConfig(const ::sdk::openapi::Registry* formats,",
          "                                 const std::optional<TransportConfig>& cfg);",
          "CloudAPI NewHTTPClient(const ::sdk::openapi::Registry* formats = nullptr);",
          "// The client built with the default settings, made on first use.",
          "CloudAPI& Default();", "", "}  // namespace drelm::api::client", ""]
    c = ["// Generated from the API description. Do not edit.",
         '#include "swagger/generated/client/api_client.h"', "", '#include "sdk/openapi/transport.h"', "",
         "namespace drelm::api::client {", "",
         "std::vector<std::string> DefaultSchemes() { return {%s}; }" % ", ".join(cstr(s) for s in schemes), "",
         "TransportConfig DefaultTransportConfig() {",
         "  return TransportConfig{DefaultHost, DefaultBasePath, DefaultSchemes()};", "}", "",
         "void CloudAPI::SetTransport(std::shared_ptr<::sdk::openapi::ClientTransport> transport) {",
         "  Transport = transport;"]
    c += ["  %s->SetTransport(transport);" % cap for cap in caps]
    c += ["}", "",
          "CloudAPI New(std::shared_ptr<::sdk::openapi::ClientTransport> transport,",
          "             const ::sdk::openapi::Registry* formats) {",
          "  const ::sdk::openapi::Registry& f = formats ? *formats : ::sdk::openapi::defaultFormats();",
          "  CloudAPI api;", "  api.Transport = transport;"]
    c += ["  api.%s = %s::New(transport, f);" % (cap, g) for g, cap in zip(GROUPS, caps)]
    c += ["  return api;", "}", "",
          "CloudAPI NewHTTPClientWithConfig(const ::sdk::openapi::Registry* formats,",
          "                                 const std::optional<TransportConfig>& cfg) {",
          "  TransportConfig c = cfg ? *cfg : DefaultTransportConfig();",
          "  return New(::sdk::openapi::newRuntime(c.Host, c.BasePath, c.Schemes), formats);", "}", "",
          "CloudAPI NewHTTPClient(const ::sdk::openapi::Registry* formats) {",
          "  return NewHTTPClientWithConfig(formats, std::nullopt);", "}", "",
          "CloudAPI& Default() {", "  static CloudAPI api = NewHTTPClient();", "  return api;", "}", "",
          "}  // namespace drelm::api::client", ""]
    return "\n".join(h), "\n".join(c)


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


def emit_inventory(areas_dir, ops, models):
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
    for stem, names in area_index(areas_dir).items():
        lines = sorted(rows[k] for k in names if k in rows)
        files["inventory/%s.tsv" % stem] = "".join(line + "\n" for line in lines)
    return files


def generate(args):
    root, paths, defs = load(args.root, args.areas)
    models = {n: build_model(n, d, defs) for n, d in defs.items()}
    ops, ids = [], set()
    for path in sorted(paths):
        for method in sorted(paths[path]):
            o = build_op(path, method, paths[path][method], root, defs)
            if o["id"] in ids:
                raise GenError("operation ID %s defined twice" % o["id"])
            ids.add(o["id"])
            ops.append(o)
    stems = file_stems(models)
    files = {}
    for n, m in models.items():
        h, c = emit_model(m, stems)
        files["models/%s.h" % stems[n]] = h
        files["models/%s.cpp" % stems[n]] = c
    by_group = {g: sorted([o for o in ops if o["group"] == g], key=lambda o: o["name"]) for g in GROUPS}
    for g in GROUPS:
        names = set()
        for o in by_group[g]:
            if o["name"] in names or o["name"] in ("SetTransport", "New", "Client", "ClientService"):
                raise GenError("%s: method name %s clashes" % (o["id"], o["name"]))
            names.add(o["name"])
        op_stems = file_stems([o["name"] for o in by_group[g]])
        for o in by_group[g]:
            o["stem"] = op_stems[o["name"]]
            ns = "drelm::api::client::" + g
            ph, pc = emit_params(o, stems, ns)
            rh, rc = emit_responses(o, stems, ns)
            base = "client/%s/%s" % (g, o["stem"])
            files[base + "_parameters.h"], files[base + "_parameters.cpp"] = ph, pc
            files[base + "_responses.h"], files[base + "_responses.cpp"] = rh, rc
        gh, gc = emit_group(g, by_group[g])
        files["client/%s/%s_client.h" % (g, g)], files["client/%s/%s_client.cpp" % (g, g)] = gh, gc
    rh, rc = emit_root(args.host, root.get("basePath", "/"), root.get("schemes", ["https"]))
    files["client/api_client.h"], files["client/api_client.cpp"] = rh, rc
    files.update(emit_inventory(args.areas, ops, models))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "api_support.h")) as f:
        files["client/api_support.h"] = f.read()
    return files, len(ops), len(models)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--areas", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--host", default="api.drelm.cloud")
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args()
    try:
        files, nops, nmodels = generate(args)
    except GenError as e:
        print("apigen: %s" % e, file=sys.stderr)
        return 1
    if args.list:
        print(";".join(os.path.join(args.out, p) for p in sorted(files)), end="")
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
    # A stamp for the build, touched on every run even when nothing else changed.
    with open(os.path.join(args.out, "apigen.stamp"), "w") as f:
        f.write("%d operations, %d models\n" % (nops, nmodels))
    print("apigen: %d operations, %d models" % (nops, nmodels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
