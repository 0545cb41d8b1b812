// Planning: the new state Terraform should expect, from the prior state and the configuration.
#include "sdk/schema/internal.h"
#include "sdk/schema/resource.h"

namespace sdk::schema {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// A value whose type is Dynamic, such as a prior attribute that was not there, becomes a null of
// t, so that what is copied from the prior state carries the schema's type.
Value typed(const Value& v, const Type& t) {
  return v.type().kind() == Type::Kind::Dynamic ? Value::null(t) : v;
}

Result<Value> planBlock(const SchemaMap& m, const Type& t, const Value& prior, const Value& config,
                        bool fresh);

// Works on a copy of the attributes, because planned is const. An id already among them is
// replaced.
Value withId(const Value& planned, Value id) {
  ValueMap attrs = planned.asMap();
  attrs.insert_or_assign("id", std::move(id));
  return Value::object(planned.type(), std::move(attrs));
}

// The prior element a set element of the configuration stands for: the one whose configurable
// attributes hold the same values.
Value matchSetElement(const SchemaMap& m, const Value& prior, const Value& cfgElem) {
  if (prior.isNull() || !prior.isKnown()) return Value();
  for (const auto& e : prior.asList()) {
    bool same = true;
    for (const auto& [k, s] : m) {
      // A Computed attribute that is not Optional has its value from the provider, so comparing it
      // with the configuration would keep an otherwise equal element from matching.
      if (s.Computed && !s.Optional) continue;
      if (!(e[k] == cfgElem[k])) {
        same = false;
        break;
      }
    }
    if (same) return e;
  }
  return Value();
}

// Plans a repeated block element by element, pairing list elements with the prior by position and
// set elements by content. The first element that fails to plan ends the call with its error.
Result<Value> planNestedBlock(const Schema& s, const Value& prior, const Value& config,
                              bool fresh) {
  Type t = s.coreType();
  // With the collection unknown, even the number of elements is open, so the whole block is
  // planned unknown.
  if (!config.isKnown()) return Value::unknown(t);
  bool empty = config.isNull() || config.size() == 0;
  // A Computed block left out of the configuration keeps its prior elements on an update. When
  // fresh, or with no prior, it goes on to the loop instead.
  if (empty && s.Computed && !fresh && !prior.isNull()) return typed(prior, t);
  const SchemaMap& em = s.Elem.resource()->Schema;
  ValueList elems;
  size_t i = 0;
  for (const auto& ce : config.asList()) {
    Value pe;
    if (s.Type == TypeSet) {
      pe = matchSetElement(em, prior, ce);
    } else if (prior.isKnown() && i < prior.asList().size()) {
      pe = prior.asList()[i];
    }
    ++i;
    // An element without a prior counterpart is planned as fresh even during an update. With two
    // prior list elements and three configured, the third has a null pe, so its computed
    // attributes come out unknown instead of being taken from a prior that does not exist.
    auto pl = planBlock(em, *s.Elem.resourceType(), pe, ce, fresh || pe.isNull());
    if (!pl) return pl;
    elems.push_back(std::move(*pl));
  }
  return s.Type == TypeList ? Value::list(t.element(), std::move(elems))
                            : Value::set(t.element(), std::move(elems));
}

// Precedence is configuration, then default, then computed value, then null. An unknown
// configuration value is not null, so it wins too and stays unknown in the plan.
Result<Value> planAttribute(const std::string& k, const Schema& s, const Value& prior,
                            const Value& config, bool fresh) {
  if (!config.isNull()) return config;
  if (!s.Default.isNull() || s.DefaultFunc) {
    auto def = defaultOf(k, s);
    // A failed default is returned as the error it is; a default that yields null falls through,
    // so a Computed attribute can still take its prior or unknown value.
    if (!def || !def->isNull()) return def;
  }
  Type t = s.coreType();
  if (s.Computed) return fresh ? Value::unknown(t) : typed(prior, t);
  return Value::null(t);
}

// The planned attributes of a known, non-null configuration of the block.
Result<ValueMap> planAttributes(const SchemaMap& m, const Value& prior, const Value& config,
                                bool fresh) {
  ValueMap attrs;
  AttrWalk priorAttrs(prior), configAttrs(config);
  for (const auto& [k, s] : m) {
    Value pv = prior.isNull() || !prior.isKnown() ? Value() : priorAttrs[k];
    Value cv = configAttrs[k];
    auto v =
        isNestedBlock(s) ? planNestedBlock(s, pv, cv, fresh) : planAttribute(k, s, pv, cv, fresh);
    if (!v) return fail(v.error());
    attrs.emplace_hint(attrs.end(), k, std::move(*v));
  }
  return attrs;
}

Result<Value> planBlock(const SchemaMap& m, const Type& t, const Value& prior, const Value& config,
                        bool fresh) {
  if (config.isNull()) return Value::null(t);
  if (!config.isKnown()) return Value::unknown(t);
  auto attrs = planAttributes(m, prior, config, fresh);
  if (!attrs) return fail(attrs.error());
  return Value::object(t, std::move(*attrs));
}

// The planned object of the resource with its id: the id set in the attributes as they are
// planned, not in a copy of them.
Result<Value> planWithId(const SchemaMap& m, const Type& t, const Value& prior, const Value& config,
                         bool fresh, Value id) {
  // A null or unknown configuration has no attributes to walk, so planBlock gives the whole value
  // and the id is added afterwards.
  if (config.isNull() || !config.isKnown()) {
    auto planned = planBlock(m, t, prior, config, fresh);
    if (!planned) return planned;
    return withId(*planned, std::move(id));
  }
  auto attrs = planAttributes(m, prior, config, fresh);
  if (!attrs) return fail(attrs.error());
  attrs->insert_or_assign("id", std::move(id));
  return Value::object(t, std::move(*attrs));
}

// Collects the paths of ForceNew attributes whose values differ, descending into list blocks. The
// path grows by one attribute step and one index step per level, as in disks, 0, size.
void collectReplace(const SchemaMap& m, const Value& prior, const Value& planned, const Path& at,
                    std::vector<Path>& out) {
  for (const auto& [k, s] : m) {
    Path p = at;
    p.push_back({PathStep::Kind::Attr, k, 0});
    Value pv = prior[k];
    Value nv = planned[k];
    if (s.ForceNew && valuesDiffer(SchemaNode{&s, nullptr}, pv, nv)) {
      out.push_back(p);
      // The attribute's own path already demands the replacement, so nothing beneath it is listed.
      continue;
    }
    if (!isNestedBlock(s) || s.Type != TypeList || !nv.isKnown()) continue;
    const auto& pe = pv.asList();
    const auto& ne = nv.asList();
    // Only positions present on both sides are compared: with three prior elements and two
    // planned, 0 and 1 are visited. A changed length counts through ForceNew on the list itself.
    for (size_t i = 0; i < ne.size() && i < pe.size(); ++i) {
      Path ep = p;
      ep.push_back({PathStep::Kind::Index, "", static_cast<int64_t>(i)});
      collectReplace(s.Elem.resource()->Schema, pe[i], ne[i], ep, out);
    }
  }
}

}  // namespace

// Plans an update in place first and looks for replacements in that plan. The order matters: a
// fresh plan has unknown computed attributes, and valuesDiffer takes an unknown as a change, so
// testing it would report ForceNew attributes that merely await a value.
Result<PlanResult> planChange(const SchemaMap& m, const Type& t, const Value& prior,
                              const Value& config) {
  bool create = prior.isNull();
  auto planned =
      planWithId(m, t, prior, config, create,
                 create ? Value::unknown(Type::string()) : typed(prior["id"], Type::string()));
  if (!planned) return fail(planned.error());
  PlanResult r;
  r.planned = std::move(*planned);
  // Kept apart because r.planned is overwritten below when a replacement is needed, while inPlace
  // still holds the update plan.
  r.inPlace = r.planned;
  if (create) return r;
  collectReplace(m, prior, r.planned, {}, r.requiresReplace);
  if (r.requiresReplace.empty()) return r;
  auto fresh = planReplacement(m, t, prior, config);
  if (!fresh) return fail(fresh.error());
  r.planned = std::move(*fresh);
  return r;
}

// Passing fresh as true makes computed attributes without a configured value or default unknown,
// and the id with them. The prior is still handed down, but with fresh set no planned value is
// taken from it.
Result<Value> planReplacement(const SchemaMap& m, const Type& t, const Value& prior,
                              const Value& config) {
  return planWithId(m, t, prior, config, true, Value::unknown(Type::string()));
}

}  // namespace sdk::schema
