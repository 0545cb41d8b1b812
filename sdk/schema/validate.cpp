// Configuration defaults, validation and the final form of states.
#include <fmt/format.h>

#include <limits>
#include <optional>

#include "sdk/core/format.h"
#include "sdk/schema/internal.h"
#include "sdk/schema/resource.h"

namespace sdk::schema {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// The detail of a configured number that an integer attribute cannot take, or none. A
// fraction would be cut off and the plan would never settle; a value past 64 bits would wrap.
// `what` names the value; it is called only for a problem, so a valid value builds no text.
template <class What>
std::optional<std::string> integerProblem(const Number& n, const What& what, bool sensitive) {
  if (n.exactInt()) return std::nullopt;
  std::string got = sensitive ? std::string() : fmt::format(", got {}", n.text());
  if (n.toInt()) return fmt::format("{} must be a whole number{}.", what(), got);
  return fmt::format("{} must be a whole number from {} to {}{}.", what(),
                     std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), got);
}

template <class At>
Result<Value> defaultAt(const std::string& k, const Schema& s, const At& at) {
  auto what = [&k] { return fmt::format("default of {}", sdk::core::quote(k)); };
  // Every refusal of a default points at its attribute, as one of a configured value does.
  auto refused = [&](const sdk::core::Error& why) {
    return fail(diag::attributeProblem(at(), sdk::core::Error::wrap(what(), why).text(), ""));
  };
  auto def = s.defaultValue();
  if (!def) return refused(def.error());
  if (def->isNull()) return Value::null(s.coreType());
  // A number an integer cannot take reads as the same number written in the configuration
  // does, the default named as such: the user wrote it too, in the environment, say.
  if (s.Type == TypeInt) {
    auto n = convert(*def, Type::number(), true);
    if (n && n->number() != nullptr) {
      if (auto problem = integerProblem(*n->number(), what, s.Sensitive))
        return fail(diag::attributeProblem(at(), "Invalid integer value", *problem));
    }
  }
  auto c = convertForSchema(s, *def, true);
  if (!c) return refused(c.error());
  return c;
}

}  // namespace

Result<Value> defaultOf(const std::string& k, const Schema& s, const Path& at) {
  return defaultAt(k, s, [&at] { return at; });
}

Result<Value> defaultOf(const std::string& k, const Schema& s) {
  return defaultAt(k, s, [&k] { return Path{{PathStep::Kind::Attr, k, 0}}; });
}

namespace {

Path childPath(const Path& p, PathStep s) {
  Path out = p;
  out.push_back(std::move(s));
  return out;
}

Value rebuild(const Value& like, ValueList elems) {
  return like.type().kind() == Type::Kind::Set
             ? Value::set(like.type().element(), std::move(elems))
             : Value::list(like.type().element(), std::move(elems));
}

Result<Value> defaultsAt(const SchemaMap& m, const Value& obj, const Path& at) {
  if (obj.isNull() || !obj.isKnown()) return obj;
  // Copied at the first attribute a default fills: most blocks have none to fill, and copying
  // every attribute of every configuration was a good part of a plan. The path is built only
  // for a nested block or a refusal, for the same reason.
  std::optional<ValueMap> attrs;
  auto store = [&](const std::string& k, Value v) {
    if (!attrs) attrs = obj.asMap();
    attrs->insert_or_assign(k, std::move(v));
  };
  AttrWalk objAttrs(obj);
  for (const auto& [k, s] : m) {
    auto path = [&at, &k] { return childPath(at, {PathStep::Kind::Attr, k, 0}); };
    Value v = objAttrs[k];
    if (isNestedBlock(s)) {
      if (v.isNull() || !v.isKnown()) continue;
      Path p = path();
      ValueList elems;
      for (const auto& e : v.asList()) {
        auto d = defaultsAt(s.Elem.resource()->Schema, e, p);
        if (!d) return d;
        elems.push_back(std::move(*d));
      }
      store(k, rebuild(v, std::move(elems)));
      continue;
    }
    if (!v.isNull() || (s.Default.isNull() && !s.DefaultFunc)) continue;
    auto c = defaultAt(k, s, path);
    if (!c) return c;
    if (c->isNull()) continue;
    store(k, std::move(*c));
  }
  if (!attrs) return obj;
  return Value::object(obj.type(), std::move(*attrs));
}

// Integer attributes, and the integer elements of lists, sets and maps.
void validateIntegers(const std::string& k, const Schema& s, const Value& v, const Path& p,
                      Diagnostics& out) {
  // The path and the name of a value are built only for a value that is refused.
  auto check = [&](const Value& e, const auto& at, const auto& what, bool sensitive) {
    if (e.number() == nullptr) return;  // unknown until known
    if (auto problem = integerProblem(*e.number(), what, sensitive))
      out.push_back(diag::attributeDiagnostic(at(), "Invalid integer value", *problem));
  };
  auto name = [&k] { return sdk::core::quote(k); };
  auto here = [&p] { return p; };
  if (s.Type == TypeInt) return check(v, here, name, s.Sensitive);
  const Schema* es = s.Elem.schema();
  if (es == nullptr || es->Type != TypeInt) return;
  bool sensitive = s.Sensitive || es->Sensitive;
  if (s.Type == TypeMap) {
    for (const auto& [key, e] : v.asMap()) {
      check(
          e,
          [&] {
            return childPath(p, {PathStep::Kind::Key, key, 0});
          },
          [&] { return fmt::format("element {} of {}", sdk::core::quote(key), name()); },
          sensitive);
    }
    return;
  }
  int64_t i = 0;
  for (const auto& e : v.asList()) {
    // A set's elements have no index Terraform could point at: the path stops at the set.
    if (s.Type == TypeSet) {
      check(
          e, here, [&] { return fmt::format("each element of {}", name()); }, sensitive);
    } else {
      check(
          e,
          [&] {
            return childPath(p, {PathStep::Kind::Index, "", i});
          },
          [&] { return fmt::format("element {} of {}", i, name()); }, sensitive);
    }
    ++i;
  }
}

void validateAt(const SchemaMap& root, const Value& rootVal, const SchemaMap& m, const Value& obj,
                const Path& at, Diagnostics& out) {
  if (obj.isNull() || !obj.isKnown()) return;
  AttrWalk objAttrs(obj);
  for (const auto& [k, s] : m) {
    // The path of an attribute left out is built only to refuse it.
    auto path = [&at, &k] { return childPath(at, {PathStep::Kind::Attr, k, 0}); };
    Value v = objAttrs[k];
    if (!v.isKnown()) continue;  // checked once it is known
    bool blockList = isNestedBlock(s);
    if (v.isNull()) {
      if (s.Required && !blockList) {
        out.push_back(diag::attributeDiagnostic(
            path(), "Missing required argument",
            fmt::format("The argument {} is required, but no definition was found.",
                        sdk::core::quote(k))));
      }
      continue;
    }
    Path p = path();
    if (!s.Required && !s.Optional) {
      // Set from the configuration, the value would be replaced by what the provider reads
      // and the plan would never settle.
      out.push_back(diag::attributeDiagnostic(
          p, "Value for a computed attribute",
          fmt::format("The argument {} is computed by the provider and cannot be set in the "
                      "configuration: remove it.",
                      sdk::core::quote(k))));
      continue;
    }
    for (const auto& other : s.ConflictsWith) {
      auto r = resolveKey(root, rootVal, other, nullptr);
      if (r && !r->second.isNull() && r->second.isKnown()) {
        out.push_back(diag::attributeDiagnostic(
            p, "Conflicting configuration arguments",
            fmt::format("{}: conflicts with {}", sdk::core::quote(k), other)));
        break;
      }
    }
    validateIntegers(k, s, v, p, out);
    if (s.Type != TypeList && s.Type != TypeSet) continue;
    int n = static_cast<int>(v.size());
    if (s.MaxItems > 0 && n > s.MaxItems) {
      out.push_back(diag::attributeDiagnostic(
          p, "Too many list items",
          fmt::format("Attribute supports {} item maximum, but config has {} declared.", s.MaxItems,
                      n)));
    }
    if (s.MinItems > 0 && n < s.MinItems) {
      out.push_back(diag::attributeDiagnostic(
          p, "Not enough list items",
          fmt::format("Attribute requires {} item minimum, but config has only {} declared.",
                      s.MinItems, n)));
    }
    if (s.Elem.resource() == nullptr) continue;
    int64_t i = 0;
    for (const auto& e : v.asList()) {
      validateAt(root, rootVal, s.Elem.resource()->Schema, e,
                 childPath(p, {PathStep::Kind::Index, "", i++}), out);
    }
  }
}

Value unknownsToNull(const Value& v) {
  if (!v.isKnown()) return Value::null(v.type());
  if (v.isNull() || v.isWhollyKnown()) return v;
  switch (v.type().kind()) {
    case Type::Kind::List:
    case Type::Kind::Set: {
      ValueList elems;
      for (const auto& e : v.asList()) elems.push_back(unknownsToNull(e));
      return rebuild(v, std::move(elems));
    }
    case Type::Kind::Map:
    case Type::Kind::Object: {
      ValueMap elems;
      for (const auto& [k, e] : v.asMap()) elems.emplace(k, unknownsToNull(e));
      return v.type().kind() == Type::Kind::Map ? Value::map(v.type().element(), std::move(elems))
                                                : Value::object(v.type(), std::move(elems));
    }
    default:
      return v;
  }
}

}  // namespace

Result<Value> applyDefaults(const SchemaMap& m, const Value& config) {
  return defaultsAt(m, config, {});
}

Diagnostics validateConfig(const SchemaMap& m, const Value& config) {
  Diagnostics out;
  validateAt(m, config, m, config, {}, out);
  return out;
}

Value finalizeState(const SchemaMap& m, const Type& type, const Value& state) {
  if (state.isNull()) return state;
  if (!state.isKnown()) return Value::null(state.type());
  ValueMap attrs;
  AttrWalk stateAttrs(state);
  for (const auto& [k, s] : m) {
    Value v = stateAttrs[k];
    if (isNestedBlock(s)) {
      Type t = s.coreType();
      ValueList elems;
      if (v.isKnown()) {
        for (const auto& e : v.asList())
          elems.push_back(finalizeState(s.Elem.resource()->Schema, *s.Elem.resourceType(), e));
      }
      attrs.emplace_hint(attrs.end(), k,
                         s.Type == TypeList ? Value::list(t.element(), std::move(elems))
                                            : Value::set(t.element(), std::move(elems)));
      continue;
    }
    attrs.emplace_hint(
        attrs.end(), k,
        v.type().kind() == Type::Kind::Dynamic ? Value::null(s.coreType()) : unknownsToNull(v));
  }
  return Value::object(type, std::move(attrs));
}

}  // namespace sdk::schema
