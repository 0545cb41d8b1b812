// The objectspace resource: one S3-style objectspace of a customer at a location, and the
// customer's cloudspaces it is connected to.
#include <fmt/format.h>

#include <algorithm>

#include "drelm/answers.h"
#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "drelm/read_budget.h"
#include "drelm/state.h"
#include "sdk/core/format.h"
#include "sdk/core/log.h"
#include "swagger/generated/client/customers/objectspace_connections.h"
#include "swagger/generated/client/customers/objectspaces.h"
#include "swagger/generated/models/create_objectspace_model.h"
#include "swagger/generated/models/get_objectspace_list_model.h"
#include "swagger/generated/models/get_objectspace_model.h"
#include "swagger/generated/models/get_objectspace_model_cloudspaces.h"
#include "swagger/generated/models/get_objectspace_model_limits.h"
#include "swagger/generated/models/object_spaces.h"

namespace drelm {

using sdk::core::logf;

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"objectspace", {attributePart("customer_id"), idPart("objectspace_id")}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetObjectspaceParams>("objectspace");
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("objectspace", LostCreate::look);

// The calls about one existing objectspace.
struct Objectspace : Calls {
  std::string customerID;
  std::string objectspaceID;

  static Result<Objectspace> of(const Calls& calls, const ResourceData& d) {
    if (d.Id().empty()) return fail("objectspace_id is empty");
    return Objectspace{calls, d.Get("customer_id").asString(), d.Id()};
  }

  // A parameter record that names this objectspace.
  template <class P>
  P params() const {
    P p;
    p.CustomerID = customerID;
    p.ObjectspaceID = objectspaceID;
    return p;
  }
};

// The objectspace as the platform reports it; a lookup answered 404 says it is gone.
Result<Answer<models::GetObjectspaceModel>> lookUp(const Objectspace& os) {
  return os.call(os.params<cust::GetObjectspaceParams>());
}

// Connects the objectspace to a cloudspace (P: the connect's record) or disconnects it.
template <class P>
Result<void> link(const Objectspace& os, const std::string& cloudspaceID) {
  auto p = os.params<P>();
  p.CloudspaceID = cloudspaceID;
  if (auto r = os.call(p); !r) return fail(r.error());
  return {};
}

Result<void> connect(const Objectspace& os, const std::string& cloudspaceID) {
  return link<cust::ConnectObjectspaceParams>(os, cloudspaceID);
}

// A cloudspace (or its connection) that no longer exists is already disconnected.
Result<void> disconnect(const Objectspace& os, const std::string& cloudspaceID) {
  auto r = link<cust::DisconnectObjectspaceParams>(os, cloudspaceID);
  if (r) return {};
  if (!isNotFound(r.error())) return fail(r.error());
  logf("[WARN] Cloudspace {} already gone, skipping disconnect", cloudspaceID);
  return {};
}

bool listContains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The elements of `from` that `other` lacks, in order and with their repetitions.
std::vector<std::string> missingFrom(const std::vector<std::string>& from,
                                     const std::vector<std::string>& other) {
  std::vector<std::string> out;
  for (const auto& e : from) {
    if (!listContains(other, e)) out.push_back(e);
  }
  return out;
}

// The cloudspaces the platform reports after an update's connections and disconnections, as
// far as the plan can tell: those that stay connected keep their prior values and order (a
// disconnection takes one entry out), each connection adds an entry at the end known only
// after the apply, and disconnecting all leaves none. Unknown as a whole while the planned list
// is not known, or when it connects one cloudspace twice (the platform keeps one connection).
std::optional<ValueList> plannedCloudspaces(const sdk::schema::ResourceDiff& diff,
                                            const Value& planned,
                                            const std::vector<std::string>& disconnects,
                                            const std::vector<std::string>& connects) {
  if (!planned.isWhollyKnown()) return std::nullopt;
  if (planned.isNull()) return ValueList{};
  for (auto it = connects.begin(); it != connects.end(); ++it) {
    if (std::find(it + 1, connects.end(), *it) != connects.end()) return std::nullopt;
  }
  ValueList after;
  for (const auto& c : diff.GetRawChange("cloudspaces").first.asList()) {  // as stored
    if (!listContains(disconnects, c["cloudspace_id"].asString())) after.push_back(c);
  }
  after.insert(after.end(), connects.size(), Value::unknown(sdk::schema::Type::dynamic()));
  return after;
}

// A connection or disconnection changes the objectspace's last update time, known only after
// the apply, and the cloudspaces the platform reports (plannedCloudspaces). An update connects
// or disconnects when a cloudspace is on one list only, or when the list is gone (every
// connection goes) or not known yet.
Result<void> planObjectspaceUpdate(sdk::schema::ResourceDiff& diff) {
  if (diff.Id().empty() || !diff.HasChange("cloudspace_connections")) return {};
  auto [before, after] = diff.GetChange("cloudspace_connections");
  auto disconnects = missingFrom(before.asStringList(), after.asStringList());
  auto connects = missingFrom(after.asStringList(), before.asStringList());
  auto planned = diff.GetRawChange("cloudspace_connections").second;
  if (planned.isWhollyKnown() && !planned.isNull() && disconnects.empty() && connects.empty())
    return {};
  auto cloudspaces = plannedCloudspaces(diff, planned, disconnects, connects);
  if (auto r = cloudspaces ? diff.SetNew("cloudspaces", *cloudspaces)
                           : diff.SetNewComputed("cloudspaces");
      !r)
    return r;
  return diff.SetNewComputed("update_time");
}

ValueList limitBlocks(ReadBudget& budget, const models::GetObjectspaceModel& m) {
  return budget.records(m.Limits, [](const models::GetObjectspaceModelLimits& l) {
    return ValueMap{{"bucket_name", l.BucketName}, {"limit", fmt::format("{}", l.Limit)}};
  });
}

ValueList cloudspaceBlocks(ReadBudget& budget, const models::GetObjectspaceModel& m) {
  return budget.records(m.Cloudspaces, [](const models::GetObjectspaceModelCloudspaces& c) {
    return ValueMap{{"name", c.Name},
                    {"cloudspace_id", c.CloudspaceID},
                    {"ip_address", c.IPAddress},
                    {"external_ip_address", c.ExternalIPAddress},
                    {"status", c.Status},
                    {"mode", c.Mode}};
  });
}

Schema computedString() { return Schema{.Type = TypeString, .Computed = true}; }

Schema computedBlocks(std::initializer_list<const char*> keys) {
  sdk::schema::SchemaMap block;
  for (const char* k : keys) block.emplace(k, computedString());
  return Schema{.Type = TypeList, .Computed = true, .Elem = Resource{.Schema = std::move(block)}};
}

// The customer's objectspaces that carry what the create sends (name and location), as the list
// shows them (it leaves out deleted ones): what a create whose answer was lost may have made.
Result<std::vector<Candidate>> objectspaceCandidates(const Calls& calls,
                                                     const cust::CreateObjectspaceParams& asked) {
  cust::ListObjectspacesParams p;
  p.CustomerID = asked.CustomerID;
  auto listed = calls.call(p);
  if (!listed) return fail(listed.error());
  std::vector<Candidate> ids;
  for (const auto& os : rows((*listed)->Result)) {
    if (os.ObjectspaceName == asked.Name && os.Location == asked.Location &&
        !leavingStatus(os.Status))
      ids.push_back({os.ObjectspaceID});
  }
  return ids;
}

// The connections the configuration lists are the platform's connected cloudspaces: an import
// that left them out would plan to connect each again, which the platform refuses.
Result<void> fillConnections(const Calls& calls, ResourceData& d) {
  auto os = Objectspace::of(calls, d);
  if (!os) return fail(os.error());
  auto m = lookUp(*os);
  if (!m) return isNotFound(m.error()) ? Result<void>{} : fail(m.error());
  ValueList connected;
  for (const auto& c : rows((*m)->Cloudspaces)) connected.push_back(Value(c.CloudspaceID));
  if (connected.empty()) return {};
  return d.Set("cloudspace_connections", connected);
}

Result<void> fillImportedObjectspace(const Context& ctx, ResourceData& d, const std::any& meta) {
  return withCalls(fillConnections)(ctx, d, meta);
}

}  // namespace

// The refresh's read is also its existence check, so a refresh costs one lookup.
Result<void> resourceDrelmObjectspaceRead(const Calls& calls, ResourceData& d) {
  auto os = Objectspace::of(calls, d);
  if (!os) return fail(os.error());
  auto m = lookUp(*os);
  if (!m) {
    // Only a definite "gone" drops the objectspace; any other failure keeps it in state.
    if (!isNotFound(m.error())) return fail(m.error());
    logf("[DEBUG] objectspace not found error");
    d.SetId("");
    return {};
  }
  ReadBudget budget(*m);
  ValueList limits = limitBlocks(budget, **m);
  ValueList cloudspaces = cloudspaceBlocks(budget, **m);
  if (auto r = budget.check(); !r) return r;
  if (auto r = d.Set("limits", limits); !r) return r;
  if (auto r = d.Set("cloudspaces", cloudspaces); !r) return r;
  return setAll(d, {{"customer_id", d.Get("customer_id")},
                    {"objectspace_id", d.Id()},
                    {"status", (*m)->Status},
                    {"access_key", (*m)->AccessKey},
                    {"secret", (*m)->Secret},
                    {"objectspace_name", (*m)->ObjectspaceName},
                    {"update_time", (*m)->UpdateTime},
                    {"creation_time", (*m)->CreationTime},
                    {"location", (*m)->Location}});
}

Result<void> resourceDrelmObjectspaceCreate(const Calls& calls, ResourceData& d) {
  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  cust::CreateObjectspaceParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.Location = d.Get("location").asString();
  p.Name = d.Get("objectspace_name").asString();
  auto r = creating.call(p);
  if (!r) {
    std::string customerID = p.CustomerID;
    return fail(settleCreate(
        calls.ctx,
        fmt::format("objectspace {} in location {}", sdk::core::quote(p.Name), p.Location),
        ImportHint{kImportFormat, {customerID}}, r.error(),
        [&] { return objectspaceCandidates(creating, p); }));
  }
  auto created = createdID("objectspace", (*r)->ObjectspaceID);
  if (!created) return fail(created.error());
  const std::string& id = *created;
  logf("[DEBUG] New Objectspace ID: {}", id);
  d.SetId(id);
  logf("[DEBUG] Resource Objectspace ID: {}", d.Id());
  if (auto stopped = stopAfterCreate(calls.ctx, fmt::format("objectspace {}", id)); !stopped)
    return stopped;

  if (auto list = d.GetOkExists("cloudspace_connections")) {
    auto os = Objectspace::of(calls, d);
    if (!os) return fail(os.error());
    for (const auto& cs : list->asStringList()) {
      if (auto c = connect(*os, cs); !c) return c;
    }
  }
  return resourceDrelmObjectspaceRead(calls, d);
}

Result<void> resourceDrelmObjectspaceUpdate(const Calls& calls, ResourceData& d) {
  auto os = Objectspace::of(calls, d);
  if (!os) return fail(os.error());
  if (d.HasChange("cloudspace_connections")) {
    if (d.GetOkExists("cloudspace_connections")) {
      auto [before, after] = d.GetChange("cloudspace_connections");
      auto oldList = before.asStringList();
      auto newList = after.asStringList();
      // Every disconnection before any connection.
      for (const auto& cs : missingFrom(oldList, newList)) {
        logf("[DEBUG] Disconnecting from cloudspace");
        if (auto r = disconnect(*os, cs); !r) return r;
      }
      for (const auto& cs : missingFrom(newList, oldList)) {
        logf("[DEBUG] Connecting to cloudspace");
        if (auto r = connect(*os, cs); !r) return r;
      }
    } else {
      logf("[DEBUG] Disconnecting all cloudspaces");
      auto m = lookUp(*os);
      if (!m) return fail(m.error());
      for (const auto& c : rows((*m)->Cloudspaces)) {
        if (auto r = disconnect(*os, c.CloudspaceID); !r) return r;
      }
    }
  }
  return resourceDrelmObjectspaceRead(calls, d);
}

Result<void> resourceDrelmObjectspaceDelete(const Calls& calls, ResourceData& d) {
  auto os = Objectspace::of(calls, d);
  if (!os) return fail(os.error());
  auto p = os->params<cust::DeleteObjectspaceParams>();
  p.Permanently = true;
  return deleted(os->call(p));
}

Resource resourceDrelmObjectspace() {
  Resource definition{
      .Schema =
          {
              {"customer_id", immutable(2, Schema{.Type = TypeString, .Required = true})},
              {"cloudspace_connections",
               {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeString}}},
              {"location", immutable(3, Schema{.Type = TypeString, .Required = true})},
              {"objectspace_name", immutable(1, Schema{.Type = TypeString, .Required = true})},
              {"objectspace_id", computedString()},
              {"status", computedString()},
              {"access_key", computedString()},
              {"secret", {.Type = TypeString, .Computed = true, .Sensitive = true}},
              {"update_time", computedString()},
              {"creation_time", computedString()},
              {"cloudspaces", computedBlocks({"name", "cloudspace_id", "ip_address",
                                              "external_ip_address", "status", "mode"})},
              {"limits", computedBlocks({"bucket_name", "limit"})},
          },
      .Importer = newCompositeImporter(kImportFormat, fillImportedObjectspace),
      .CustomizeDiff = immutableAttributesGuard(planObjectspaceUpdate),
  };
  return withCalls({resourceDrelmObjectspaceCreate, resourceDrelmObjectspaceRead,
                    resourceDrelmObjectspaceUpdate, resourceDrelmObjectspaceDelete},
                   std::move(definition));
}

}  // namespace drelm
