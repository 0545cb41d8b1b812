#include "sdk/schema/grpc_provider.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "sdk/core/format.h"
#include "sdk/core/memory_budget.h"
#include "sdk/schema/codec.h"
#include "sdk/schema/internal.h"
#include "sdk/schema/stop_context.h"

namespace sdk::schema {

namespace pl = sdk::protocol;
using sdk::core::Result;

namespace {

// One resource type, data source or the provider itself, with what every call needs of it.
struct Block {
  const Resource* resource = nullptr;  // null for the provider's own block
  std::shared_ptr<const SchemaMap> schema;
  Type type;
};

Block makeBlock(const Resource* r, const SchemaMap& m, bool implicitId) {
  auto schema = std::make_shared<const SchemaMap>(implicitId ? withImplicitId(m) : m);
  Type t = coreTypeOf(*schema);
  return Block{r, std::move(schema), std::move(t)};
}

Result<Value> decodeValue(const pl::DynamicValue& dv, const Type& t) {
  if (!dv.msgpack.empty()) return decodeMsgpack(dv.msgpack, t);
  if (!dv.json.empty()) return decodeJSON(dv.json, t);
  return Value::null(t);
}

// Appends a decoding failure as one error diagnostic; true when the value decoded.
bool decodeInto(const pl::DynamicValue& dv, const Type& t, std::string_view what, Value& out,
                Diagnostics& diags) {
  auto v = decodeValue(dv, t);
  if (!v) {
    diags.push_back(diag::error(fmt::format("Invalid {}", what), v.error().text()));
    return false;
  }
  out = std::move(*v);
  return true;
}

bool encodeInto(const Value& v, const Type& t, pl::DynamicValue& out, Diagnostics& diags) {
  auto e = encodeMsgpack(v, t);
  if (!e) {
    diags.push_back(diag::error("Invalid state produced by the provider", e.error().text()));
    return false;
  }
  out.msgpack = std::move(*e);
  return true;
}

void appendError(Diagnostics& diags, const sdk::core::Error& e) {
  diag::append(diags, diag::fromErr(e));
}

// A key the schema does not declare, used by a callback, is the provider's own fault: the call
// fails naming it rather than let a null or a zero stand for a value. Beside what the callback
// reported itself, never instead of it. True when there was one.
bool appendRefused(Diagnostics& diags, std::string_view what, std::string_view typeName,
                   const std::vector<std::string>& refusals, Severity severity = Severity::Error) {
  for (const auto& fault : refusals) {
    std::string summary = fmt::format("Provider fault in {} {}: {}", what, typeName, fault);
    std::string detail =
        "This is a fault of the provider, not of the configuration. Please report it to the "
        "provider's developers.";
    diags.push_back(severity == Severity::Error
                        ? diag::error(std::move(summary), std::move(detail))
                        : diag::warning(std::move(summary), std::move(detail)));
  }
  return !refusals.empty();
}

// Counts the state a read hands back on the call's memory budget: the typed copy d.Set made,
// then its encoding. What the read counted before (answers, their decoded forms, the values it
// built of them) it held in its own frame, freed once it returned: the state is what lives on.
// False, with an error naming the type, when the budget refuses either.
bool chargedState(sdk::core::MemoryAccount& account, const Value& state, const Type& t,
                  std::string_view typeName, pl::DynamicValue& out, Diagnostics& diags) {
  account.release(account.held());
  if (!account.charge(state.footprint())) {
    appendError(diags, sdk::core::Error::wrap(typeName, *account.failure()));
    return false;
  }
  if (!encodeInto(state, t, out, diags)) return false;
  if (!account.charge(out.msgpack.size())) {
    out = pl::DynamicValue();
    appendError(diags, sdk::core::Error::wrap(typeName, *account.failure()));
    return false;
  }
  return true;
}

// The planned object with these top-level attributes planned as plan customisation set them;
// on a replacement each of them is unknown, as a new object's computed attributes are.
Value withNewValues(const Value& planned, const std::map<std::string, Value>& values,
                    bool replacing) {
  if (values.empty() || planned.isNull() || !planned.isKnown()) return planned;
  ValueMap attrs = planned.asMap();
  for (const auto& [k, v] : values) {
    auto it = attrs.find(k);
    if (it != attrs.end()) it->second = replacing ? Value::unknown(it->second.type()) : v;
  }
  return Value::object(planned.type(), std::move(attrs));
}

// The replacement as plan customisation leaves it: the attributes it forces added, those it
// keeps in place taken out (unless forced too); a plan that turns into a replacement is planned
// afresh, one that no longer needs one is the in-place plan.
Result<void> customizeReplacement(const Block& b, const ResourceDiff& diff, const Value& prior,
                                  const Value& config, PlanResult& plan) {
  auto attr = [](const Path& p) -> const std::string* {
    return p.size() >= 1 && p[0].kind == PathStep::Kind::Attr ? &p[0].name : nullptr;
  };
  auto listed = [](const std::vector<std::string>& keys, const std::string* key) {
    return key != nullptr && std::find(keys.begin(), keys.end(), *key) != keys.end();
  };
  bool replacing = !plan.requiresReplace.empty();
  std::erase_if(plan.requiresReplace, [&](const Path& p) {
    return listed(diff.keptInPlace(), attr(p)) && !listed(diff.forcedNew(), attr(p));
  });
  for (const auto& key : diff.forcedNew()) {
    bool named =
        std::any_of(plan.requiresReplace.begin(), plan.requiresReplace.end(), [&](const Path& p) {
          const std::string* named = attr(p);
          return p.size() == 1 && named != nullptr && *named == key;
        });
    if (!named) plan.requiresReplace.push_back(Path{{PathStep::Kind::Attr, key, 0}});
  }
  if (replacing == !plan.requiresReplace.empty()) return {};
  if (!replacing) {
    auto fresh = planReplacement(*b.schema, b.type, prior, config);
    if (!fresh) return fail(fresh.error());
    plan.planned = std::move(*fresh);
  } else {
    plan.planned = plan.inPlace;
  }
  return {};
}

class Server : public pl::ProviderServer {
 public:
  explicit Server(std::shared_ptr<const Provider> p)
      : p_(std::move(p)), stop_(Context::withCancel(Context::background())) {
    provider_ = makeBlock(nullptr, p_->Schema, false);
    for (const auto& [name, r] : p_->ResourcesMap)
      resources_.emplace(name, makeBlock(&r, r.Schema, true));
    for (const auto& [name, r] : p_->DataSourcesMap)
      dataSources_.emplace(name, makeBlock(&r, r.Schema, true));
  }

  pl::GetMetadataResponse getMetadata() override {
    pl::GetMetadataResponse r;
    r.capabilities.planDestroy = true;
    for (const auto& [name, b] : resources_) r.resources.push_back(name);
    for (const auto& [name, b] : dataSources_) r.dataSources.push_back(name);
    return r;
  }

  pl::GetProviderSchemaResponse getProviderSchema() override {
    pl::GetProviderSchemaResponse r;
    r.capabilities.planDestroy = true;
    r.provider.block = wireBlock(*provider_.schema);
    for (const auto& [name, b] : resources_) r.resourceSchemas.emplace(name, wireSchema(b));
    for (const auto& [name, b] : dataSources_) r.dataSourceSchemas.emplace(name, wireSchema(b));
    return r;
  }

  pl::PrepareProviderConfigResponse prepareProviderConfig(
      const pl::PrepareProviderConfigRequest& req) override {
    pl::PrepareProviderConfigResponse r;
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), callContext());
    sdk::core::MemoryAccount::Scope scope(account);
    Value config;
    if (!decodeInto(req.config, provider_.type, "provider configuration", config, r.diagnostics))
      return r;
    auto prepared = configWithDefaults(provider_, config, r.diagnostics);
    if (!prepared) return r;
    encodeInto(*prepared, provider_.type, r.preparedConfig, r.diagnostics);
    return r;
  }

  pl::ValidateResourceTypeConfigResponse validateResourceTypeConfig(
      const pl::ValidateResourceTypeConfigRequest& req) override {
    pl::ValidateResourceTypeConfigResponse r;
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), callContext());
    sdk::core::MemoryAccount::Scope scope(account);
    validateBlock(resources_, "resource type", req.typeName, req.config, r.diagnostics);
    return r;
  }

  pl::ValidateDataSourceConfigResponse validateDataSourceConfig(
      const pl::ValidateDataSourceConfigRequest& req) override {
    pl::ValidateDataSourceConfigResponse r;
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), callContext());
    sdk::core::MemoryAccount::Scope scope(account);
    validateBlock(dataSources_, "data source", req.typeName, req.config, r.diagnostics);
    return r;
  }

  pl::UpgradeResourceStateResponse upgradeResourceState(
      const pl::UpgradeResourceStateRequest& req) override {
    pl::UpgradeResourceStateResponse r;
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), callContext());
    sdk::core::MemoryAccount::Scope scope(account);
    const Block* b = find(resources_, req.typeName, "resource type", r.diagnostics);
    if (b == nullptr) return r;
    Result<Value> v = Value::null(b->type);
    if (!req.rawState.json.empty()) {
      v = decodeJSON(req.rawState.json, b->type, true);
    } else if (!req.rawState.flatmap.empty()) {
      v = decodeFlatmap(req.rawState.flatmap, b->type);
    }
    if (!v) {
      r.diagnostics.push_back(diag::error("Invalid prior state", v.error().text()));
      return r;
    }
    encodeInto(finalizeState(*b->schema, b->type, *v), b->type, r.upgradedState, r.diagnostics);
    return r;
  }

  pl::ConfigureResponse configure(const pl::ConfigureRequest& req) override {
    pl::ConfigureResponse r;
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), callContext());
    sdk::core::MemoryAccount::Scope scope(account);
    Value config;
    if (!decodeInto(req.config, provider_.type, "provider configuration", config, r.diagnostics))
      return r;
    // Terraform sends the raw configuration, not the prepared one: defaults apply here too.
    auto prepared = configWithDefaults(provider_, config, r.diagnostics);
    if (!prepared || !p_->ConfigureContextFunc) return r;
    ResourceData d(provider_.schema, provider_.type, *prepared);
    auto [meta, diags] = p_->ConfigureContextFunc(callContext(), d);
    diag::append(r.diagnostics, std::move(diags));
    appendRefused(r.diagnostics, "the", "provider configuration", d.refusals());
    if (diag::hasError(r.diagnostics)) return r;
    std::lock_guard l(metaMu_);
    meta_ = std::move(meta);
    return r;
  }

  pl::ReadResourceResponse readResource(const pl::ReadResourceRequest& req) override {
    pl::ReadResourceResponse r;
    r.privateData = req.privateData;
    r.newState = req.currentState;
    const Block* b = find(resources_, req.typeName, "resource type", r.diagnostics);
    // First made, last ended: what the call holds is freed before its count is given back.
    Context ctx = callContext();
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), ctx);
    sdk::core::MemoryAccount::Scope scope(account);
    Value state;
    if (b == nullptr || !decodeInto(req.currentState, b->type, "prior state", state, r.diagnostics))
      return r;
    if (state.isNull()) return r;
    std::any meta = currentMeta();
    ResourceData d(b->schema, b->type, state, state);
    d.setPrivateData(req.privateData);
    if (b->resource->Exists) {
      ResourceData probe = d;
      auto exists = b->resource->Exists(ctx, probe, meta);
      bool refused = appendRefused(r.diagnostics, "resource type", req.typeName, probe.refusals());
      if (!exists) appendError(r.diagnostics, exists.error());
      if (!exists || refused) return r;
      if (!*exists) return withState(r, Value::null(b->type), *b);
    }
    if (b->resource->Read) {
      auto res = b->resource->Read(ctx, d, meta);
      bool refused = appendRefused(r.diagnostics, "resource type", req.typeName, d.refusals());
      if (!res) appendError(r.diagnostics, res.error());
      if (!res || refused) return r;
    }
    if (d.Id().empty()) {
      r.privateData = d.privateData();
      return withState(r, Value::null(b->type), *b);
    }
    pl::DynamicValue out;
    if (chargedState(account, finalizeState(*b->schema, b->type, d.state()), b->type, req.typeName,
                     out, r.diagnostics)) {
      r.privateData = d.privateData();
      r.newState = std::move(out);
    }
    return r;
  }

  pl::PlanResourceChangeResponse planResourceChange(
      const pl::PlanResourceChangeRequest& req) override {
    pl::PlanResourceChangeResponse r;
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), callContext());
    sdk::core::MemoryAccount::Scope scope(account);
    r.legacyTypeSystem = true;
    r.plannedPrivate = req.priorPrivate;
    const Block* b = find(resources_, req.typeName, "resource type", r.diagnostics);
    Value prior, proposed, config;
    if (b == nullptr || !decodeInto(req.priorState, b->type, "prior state", prior, r.diagnostics) ||
        !decodeInto(req.proposedNewState, b->type, "proposed new state", proposed, r.diagnostics) ||
        !decodeInto(req.config, b->type, "configuration", config, r.diagnostics)) {
      return r;
    }
    if (proposed.isNull()) {  // destroy
      encodeInto(proposed, b->type, r.plannedState, r.diagnostics);
      return r;
    }
    // Validation saw only what was known then; a value known only now (in the plan an apply
    // makes) is checked before it is planned.
    if (!configWithDefaults(*b, config, r.diagnostics)) return r;
    auto plan = planChange(*b->schema, b->type, prior, config);
    if (!plan) {
      appendError(r.diagnostics, plan.error());
      return r;
    }
    if (b->resource->CustomizeDiff) {
      ResourceData view(b->schema, b->type, plan->inPlace, prior);
      view.SetId(prior.isNull() ? std::string() : prior["id"].asString());
      view.setPrivateData(req.priorPrivate);
      ResourceDiff diff(std::move(view), config);
      auto res = b->resource->CustomizeDiff(callContext(), diff, currentMeta());
      bool refused = appendRefused(r.diagnostics, "resource type", req.typeName, diff.refusals());
      if (!res) appendError(r.diagnostics, res.error());
      if (!res || refused) return r;
      if (auto replaced = customizeReplacement(*b, diff, prior, config, *plan); !replaced) {
        r.diagnostics.push_back(diag::error(replaced.error().text()));
        return r;
      }
      plan->planned =
          withNewValues(plan->planned, diff.newValues(), !plan->requiresReplace.empty());
    }
    for (const auto& p : plan->requiresReplace)
      r.requiresReplace.push_back(diag::toAttributePath(p));
    encodeInto(plan->planned, b->type, r.plannedState, r.diagnostics);
    return r;
  }

  pl::ApplyResourceChangeResponse applyResourceChange(
      const pl::ApplyResourceChangeRequest& req) override {
    pl::ApplyResourceChangeResponse r;
    r.legacyTypeSystem = true;
    r.privateData = req.plannedPrivate;
    const Block* b = find(resources_, req.typeName, "resource type", r.diagnostics);
    // What a create or update reads back counts on the budget; the state it hands back does
    // not: an object made is never left out of the state.
    Context ctx = callContext();
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), ctx);
    sdk::core::MemoryAccount::Scope scope(account);
    Value prior, planned;
    if (b == nullptr || !decodeInto(req.priorState, b->type, "prior state", prior, r.diagnostics) ||
        !decodeInto(req.plannedState, b->type, "planned state", planned, r.diagnostics)) {
      return r;
    }
    std::any meta = currentMeta();
    const Resource& res = *b->resource;
    if (planned.isNull()) {
      ResourceData d(b->schema, b->type, prior, prior);
      d.setPrivateData(req.plannedPrivate);
      if (res.Delete) {
        auto e = res.Delete(ctx, d, meta);
        // What a delete that succeeded has deleted leaves the state whatever key it misused:
        // kept, the object would stay there for good. Its fault is then a warning.
        appendRefused(r.diagnostics, "resource type", req.typeName, d.refusals(),
                      e ? Severity::Warning : Severity::Error);
        if (!e) {
          appendError(r.diagnostics, e.error());
          encodeInto(prior, b->type, r.newState, r.diagnostics);
          return r;
        }
      }
      encodeInto(Value::null(b->type), b->type, r.newState, r.diagnostics);
      return r;
    }
    ResourceData d(b->schema, b->type, planned, prior);
    d.setPrivateData(req.plannedPrivate);
    const CrudFunc& f = prior.isNull() ? res.Create : res.Update;
    if (f) {
      auto e = f(ctx, d, meta);
      // An error here would taint the object that the create or update has made as it is, and
      // every later apply would make it anew: where the callback succeeded its fault is a
      // warning.
      appendRefused(r.diagnostics, "resource type", req.typeName, d.refusals(),
                    e ? Severity::Warning : Severity::Error);
      if (!e) appendError(r.diagnostics, e.error());
    }
    r.privateData = d.privateData();
    // With an id the object exists, even after an error: Terraform records it (tainted).
    Value state =
        d.Id().empty() ? Value::null(b->type) : finalizeState(*b->schema, b->type, d.state());
    encodeInto(state, b->type, r.newState, r.diagnostics);
    return r;
  }

  pl::ImportResourceStateResponse importResourceState(
      const pl::ImportResourceStateRequest& req) override {
    pl::ImportResourceStateResponse r;
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), callContext());
    sdk::core::MemoryAccount::Scope scope(account);
    const Block* b = find(resources_, req.typeName, "resource type", r.diagnostics);
    if (b == nullptr) return r;
    if (!b->resource->Importer || !b->resource->Importer->StateContext) {
      r.diagnostics.push_back(
          diag::error(fmt::format("resource {} doesn't support import", req.typeName)));
      return r;
    }
    ResourceData d(b->schema, b->type, Value::null(b->type));
    d.SetId(req.id);
    auto imported = b->resource->Importer->StateContext(callContext(), d, currentMeta());
    // What it hands back may be copies of d, which carry d's uses on.
    std::vector<std::string> refused = d.refusals();
    for (const auto& one : imported ? *imported : std::vector<ResourceData>{}) {
      for (const auto& use : one.refusals()) {
        if (std::find(refused.begin(), refused.end(), use) == refused.end()) refused.push_back(use);
      }
    }
    bool wasRefused = appendRefused(r.diagnostics, "resource type", req.typeName, refused);
    if (!imported) appendError(r.diagnostics, imported.error());
    if (!imported || wasRefused) return r;
    for (const auto& one : *imported) {
      pl::ImportedResource ir;
      ir.typeName = req.typeName;
      ir.privateData = one.privateData();
      if (!encodeInto(finalizeState(*b->schema, b->type, one.state()), b->type, ir.state,
                      r.diagnostics))
        return r;
      r.importedResources.push_back(std::move(ir));
    }
    return r;
  }

  pl::ReadDataSourceResponse readDataSource(const pl::ReadDataSourceRequest& req) override {
    pl::ReadDataSourceResponse r;
    const Block* b = find(dataSources_, req.typeName, "data source", r.diagnostics);
    // First made, last ended: what the call holds is freed before its count is given back.
    Context ctx = callContext();
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(), ctx);
    sdk::core::MemoryAccount::Scope scope(account);
    Value config;
    if (b == nullptr || !decodeInto(req.config, b->type, "configuration", config, r.diagnostics))
      return r;
    auto prepared = applyDefaults(*b->schema, config);
    if (!prepared) {
      appendError(r.diagnostics, prepared.error());
      return r;
    }
    ResourceData d(b->schema, b->type, *prepared);
    d.markDataSource();
    if (b->resource->Read) {
      auto e = b->resource->Read(ctx, d, currentMeta());
      bool refused = appendRefused(r.diagnostics, "data source", req.typeName, d.refusals());
      if (!e) appendError(r.diagnostics, e.error());
      if (!e || refused) return r;
    }
    chargedState(account, finalizeState(*b->schema, b->type, d.state()), b->type, req.typeName,
                 r.state, r.diagnostics);
    return r;
  }

  std::string stop() override {
    std::lock_guard l(stopMu_);
    stop_.cancel();
    // Calls after a stop get a fresh stop context; the configured meta keeps the ended one.
    stop_ = Context::withCancel(Context::background());
    return "";
  }

 private:
  static pl::Schema wireSchema(const Block& b) {
    pl::Schema s;
    s.version = b.resource->SchemaVersion;
    s.block = wireBlock(*b.schema);
    s.block.description = b.resource->Description;
    s.block.version = s.version;
    return s;
  }

  static const Block* find(const std::map<std::string, Block>& m, const std::string& name,
                           std::string_view what, Diagnostics& diags) {
    auto it = m.find(name);
    if (it != m.end()) return &it->second;
    diags.push_back(diag::error(fmt::format("unknown {} {}", what, sdk::core::quote(name))));
    return nullptr;
  }

  static std::optional<Value> configWithDefaults(const Block& b, const Value& config,
                                                 Diagnostics& diags) {
    auto prepared = applyDefaults(*b.schema, config);
    if (!prepared) {
      appendError(diags, prepared.error());
      return std::nullopt;
    }
    diag::append(diags, validateConfig(*b.schema, *prepared));
    if (diag::hasError(diags)) return std::nullopt;
    return *prepared;
  }

  static void validateBlock(const std::map<std::string, Block>& m, std::string_view what,
                            const std::string& name, const pl::DynamicValue& dv,
                            Diagnostics& diags) {
    const Block* b = find(m, name, what, diags);
    Value config;
    if (b == nullptr || !decodeInto(dv, b->type, "configuration", config, diags)) return;
    // The resource's own checks, for a configuration the schema accepts.
    const auto& check = b->resource->ValidateRawResourceConfig;
    if (!configWithDefaults(*b, config, diags) || !check) return;
    RawConfig raw(config, b->schema);
    auto ok = check(raw);
    appendRefused(diags, what, name, raw.refusals());
    if (!ok) appendError(diags, ok.error());
  }

  template <class Response>
  static Response& withState(Response& r, const Value& state, const Block& b) {
    encodeInto(finalizeState(*b.schema, b.type, state), b.type, r.newState, r.diagnostics);
    return r;
  }

  // Every callback's context ends when Terraform stops the provider, and carries the stop
  // context for the configure hook to keep.
  Context callContext() {
    std::lock_guard l(stopMu_);
    return withStopContext(stop_.ctx, stop_.ctx);
  }

  std::any currentMeta() {
    std::lock_guard l(metaMu_);
    return meta_;
  }

  std::shared_ptr<const Provider> p_;
  Block provider_;
  std::map<std::string, Block> resources_;    // immutable after construction
  std::map<std::string, Block> dataSources_;  // immutable after construction
  std::mutex stopMu_;                         // guards stop_
  Context::WithCancel stop_;
  std::mutex metaMu_;  // guards meta_
  std::any meta_;
};

}  // namespace

std::unique_ptr<pl::ProviderServer> newProviderServer(std::shared_ptr<const Provider> provider) {
  return std::make_unique<Server>(std::move(provider));
}

}  // namespace sdk::schema
