// The cloudspace resource: an isolated private network behind a virtual router, attached to an
// external network or nested under a parent cloudspace. Only its name and quotas change in place.
#include "drelm/resource_drelm_cloudspace.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/cloudspace_support.h"
#include "drelm/config_checks.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "drelm/schema_shorthand.h"
#include "drelm/state.h"
#include "sdk/core/format.h"
#include "sdk/core/log.h"
#include "sdk/schema/diag.h"
#include "swagger/generated/client/customers/cloudspace_exposed_disks.h"
#include "swagger/generated/client/customers/cloudspaces.h"
#include "swagger/generated/models/cloudspace_child.h"
#include "swagger/generated/models/cloudspace_children.h"
#include "swagger/generated/models/cloudspace_id_model.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/cloudspace_info_model_resource_limits.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"
#include "swagger/generated/models/create_cloudspace.h"

namespace drelm {

using sdk::core::logf;

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"cloudspace", {attributePart("customer_id"), idPart("cloudspace_id")}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetCloudspaceInfoParams>("cloudspace");
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("cloudspace", LostCreate::look);

constexpr auto kDeployPause = std::chrono::seconds(2);
constexpr int kDeployPolls = 90;
constexpr const char* kDestroyed = "DESTROYED";

// The cloudspace the resource names (its customer_id and identifier).
Result<Answer<models::CloudspaceInfoModel>> fetchCloudspace(const Calls& calls,
                                                            const ResourceData& d) {
  return calls.call(
      cloudspaceParams<cust::GetCloudspaceInfoParams>(d.Get("customer_id").asString(), d.Id()));
}

// The first resource_limits block as a map of its keys (empty when there is none).
ValueMap firstLimitsBlock(const Value& blocks) {
  const auto& list = blocks.asList();
  if (list.empty()) return {};
  return list.front().asMap();
}

// The body's memory_quota: the block's, its fraction cut off. Its refusal points at the
// attribute in the (first) block.
Result<int64_t> memoryQuotaOf(const ValueMap& block) {
  auto it = block.find("memory_quota");
  auto quota = truncateToInt(it == block.end() ? 0 : it->second.asFloat(), "memory_quota");
  if (quota) return quota;
  using Step = sdk::schema::PathStep;
  return fail(sdk::schema::diag::attributeProblem({{Step::Kind::Attr, "resource_limits", 0},
                                                   {Step::Kind::Index, "", 0},
                                                   {Step::Kind::Attr, "memory_quota", 0}},
                                                  quota.error().text(), ""));
}

// What makes the creation body fail, over the configuration alone.
Result<void> checkCloudspaceConfig(const sdk::schema::RawConfig& config, ConfigFor subject) {
  if (auto ok = eitherConfigured("external_network_id", "parent_cloudspace_id")(config, subject);
      !ok)
    return ok;
  // Only the creation body takes the quota as an integer: an update sends it as it is.
  if (subject != ConfigFor::newObject) return {};
  Value limits = config.Get("resource_limits");
  if (!limits.isWhollyKnown()) return {};
  ValueMap block = firstLimitsBlock(limits);
  if (block.empty()) return {};
  if (auto memory = memoryQuotaOf(block); !memory) return fail(memory.error());
  return {};
}

// The creation body as the configuration gives it; fails before any request is made.
Result<models::CreateCloudspace> creationBody(const ResourceData& d) {
  models::CreateCloudspace body;
  body.Location = d.Get("location").asString();
  body.Name = d.Get("name").asString();
  // A block given in the configuration: its keys left out read as 0 (they are unknown until
  // the platform reports them).
  if (ValueMap block = firstLimitsBlock(d.Get("resource_limits")); !block.empty()) {
    auto memory = memoryQuotaOf(block);
    if (!memory) return fail(memory.error());
    body.MemoryQuota = *memory;
    body.PublicIPQuota = block["public_ip_quota"].asInt();
    body.VcpuQuota = block["vcpu_quota"].asInt();
    body.VdiskSpaceQuota = block["vdisk_space_quota"].asInt();
  }

  auto& fw = body.Firewall;
  auto externalNetwork = d.GetOkExists("external_network_id");
  auto parent = d.GetOkExists("parent_cloudspace_id");
  if (!externalNetwork && !parent) {
    return fail(neitherSetMessage("external_network_id", "parent_cloudspace_id"));
  }
  if (externalNetwork) {
    fw.ExternalNetworkID = externalNetwork->asInt();
  } else {
    fw.ParentCloudspaceID = parent->asString();
  }
  if (auto v = d.GetOkExists("private")) fw.Private = v->asBool();
  if (auto v = d.GetOkExists("private_network")) body.PrivateNetwork = v->asString();

  auto& custom = fw.Custom;
  struct IntField {
    const char* key;
    int64_t models::CustomCloudspaceFirewall::*field;
  };
  for (const auto& [key, field] :
       {IntField{"custom_fw_cdrom_id", &models::CustomCloudspaceFirewall::CdromID},
        IntField{"custom_fw_disk_size", &models::CustomCloudspaceFirewall::DiskSize},
        IntField{"custom_fw_image_id", &models::CustomCloudspaceFirewall::ImageID},
        IntField{"custom_fw_memory", &models::CustomCloudspaceFirewall::Memory},
        IntField{"custom_fw_vcpus", &models::CustomCloudspaceFirewall::Vcpus}}) {
    if (auto v = d.GetOkExists(key)) custom.*field = v->asInt();
  }
  if (auto v = d.GetOkExists("custom_fw_type")) custom.Type = v->asString();
  return body;
}

// The customer's cloudspaces that carry what the create sends (name, location and private
// network when given), as the list shows them (it leaves out those being deleted): what a create
// whose answer was lost may have made.
Result<std::vector<Candidate>> cloudspaceCandidates(const Calls& calls,
                                                    const std::string& customerID,
                                                    const models::CreateCloudspace& asked) {
  cust::ListCloudspacesParams p;
  p.CustomerID = customerID;
  auto r = calls.call(p);
  if (!r) return fail(r.error());
  std::vector<Candidate> ids;
  for (const auto& cs : rows((*r)->Result)) {
    if (cs.Name == asked.Name.value_or("") && cs.Location == asked.Location.value_or("") &&
        (!asked.PrivateNetwork || cs.PrivateNetwork == *asked.PrivateNetwork) &&
        !leavingStatus(cs.Status))
      ids.push_back({cs.CloudspaceID, static_cast<double>(cs.CreationTime)});
  }
  return ids;
}

// Waits for "DEPLOYED"; a failed poll only uses up a try. Ends early only when ctx ends.
Result<void> waitForDeployment(const Calls& calls, const ResourceData& d) {
  auto deployed = poll(calls.ctx, kDeployPause, kDeployPolls,
                       fmt::format("waiting for cloudspace {} to be deployed", d.Id()), [&] {
                         auto cs = fetchCloudspace(calls, d);
                         return cs && (*cs)->Status == "DEPLOYED";
                       });
  if (!deployed) return fail(deployed.error());
  if (!*deployed) logf("[WARN] cloudspace {} did not reach DEPLOYED status within timeout", d.Id());
  return {};
}

// The refresh's read is also its existence check, so a refresh costs one lookup.
Result<void> resourceDrelmCloudSpaceRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  auto answer = fetchCloudspace(calls, d);
  if (!answer) return dropWhenGone(answer.error(), d);
  const models::CloudspaceInfoModel& cs = **answer;
  if (cs.Status == kDestroyed) {
    logf("[DEBUG] cloudspace has been destroyed");
    d.SetId("");
    return {};
  }

  // An answer without the block reads as a block of zeros.
  const models::CloudspaceInfoModelResourceLimits none{};
  const auto& limits = cs.ResourceLimits ? *cs.ResourceLimits : none;
  ValueMap block{{"memory_quota", limits.MemoryQuota},
                 {"vdisk_space_quota", limits.VdiskSpaceQuota},
                 {"public_ip_quota", limits.PublicIPQuota},
                 {"vcpu_quota", limits.VcpuQuota},
                 {"external_network_quota", limits.ExternalNetworkQuota}};
  if (auto r = d.Set("resource_limits", ValueList{Value(std::move(block))}); !r) return r;

  if (auto stored = setAll(d, {{"customer_id", customerID},
                               {"cloudspace_id", d.Id()},
                               {"cloudspace_mode", cs.CloudspaceMode},
                               {"creation_time", static_cast<double>(cs.CreationTime)}});
      !stored) {
    return stored;
  }
  // Empty or not a number: the attribute keeps what it holds.
  if (auto network = parseResourceID(cs.ExternalNetworkID)) {
    if (auto stored = d.Set("external_network_id", *network); !stored) return stored;
  }
  return setAll(d, {{"external_network_ip", cs.ExternalNetworkIP},
                    {"location", cs.Location},
                    {"name", cs.Name},
                    {"private_network", cs.PrivateNetwork},
                    {"router_type", cs.RouterType},
                    {"status", cs.Status},
                    {"update_time", cs.UpdateTime}});
}

Result<void> resourceDrelmCloudSpaceCreate(const Calls& calls, ResourceData& d) {
  auto body = creationBody(d);
  if (!body) return fail(body.error());

  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  cust::CreateCloudspaceParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.Payload = std::make_shared<models::CreateCloudspace>(std::move(*body));
  auto r = creating.call(p);
  if (!r) {
    std::string name = d.Get("name").asString(), location = d.Get("location").asString();
    std::string customerID = p.CustomerID;
    return fail(settleCreate(
        calls.ctx, fmt::format("cloudspace {} in location {}", sdk::core::quote(name), location),
        ImportHint{kImportFormat, {customerID}}, r.error(),
        [&] { return cloudspaceCandidates(creating, p.CustomerID, *p.Payload); }));
  }
  auto id = createdID("cloudspace", (*r)->CloudspaceID);
  if (!id) return fail(id.error());
  // From here on the cloudspace exists: every way out keeps it in the state.
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(calls.ctx, fmt::format("cloudspace {}", *id)); !stopped)
    return stopped;

  if (auto w = waitForDeployment(calls, d); !w) return w;
  return resourceDrelmCloudSpaceRead(calls, d);
}

Result<void> resourceDrelmCloudSpaceUpdate(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  if (d.HasChange("resource_limits")) {
    auto p = cloudspaceParams<cust::UpdateCloudspaceQuotaParams>(customerID, d.Id());
    if (ValueMap block = firstLimitsBlock(d.Get("resource_limits")); !block.empty()) {
      p.MemoryQuota = block["memory_quota"].asFloat();
      p.ExternalNetworkQuota = block["external_network_quota"].asInt();
      p.PublicIPQuota = block["public_ip_quota"].asInt();
      p.VcpuQuota = block["vcpu_quota"].asInt();
      p.VdiskSpaceQuota = block["vdisk_space_quota"].asInt();
    }
    if (auto r = calls.call(p); !r) return fail(r.error());
  }
  if (d.HasChange("name")) {
    auto p = cloudspaceParams<cust::RenameCloudspaceParams>(customerID, d.Id());
    p.Name = d.Get("name").asString();
    if (auto r = calls.call(p); !r) return fail(r.error());
  }
  return resourceDrelmCloudSpaceRead(calls, d);
}

// A rename or a quota change is a change of the cloudspace: its last update time is known only
// after the apply.
Result<void> planCloudspaceUpdate(sdk::schema::ResourceDiff& diff) {
  if (diff.Id().empty() || !(diff.HasChange("name") || diff.HasChange("resource_limits")))
    return {};
  return diff.SetNewComputed("update_time");
}

Schema optionalInt() { return Schema{.Type = TypeInt, .Optional = true}; }
Schema optionalComputed(sdk::schema::ValueType t) {
  return Schema{.Type = t, .Optional = true, .Computed = true};
}

// A nested cloudspace names its parent nowhere in its own answer: the parent is the customer's
// cloudspace that lists it among its nested ones. Only a cloudspace without an external network
// can be nested, so no other import pays for the walk.
Result<void> findParentCloudspace(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  auto cs = fetchCloudspace(calls, d);
  if (!cs) return isNotFound(cs.error()) ? Result<void>{} : fail(cs.error());
  if (!(*cs)->ExternalNetworkID.empty()) return {};
  cust::ListCloudspacesParams p;
  p.CustomerID = customerID;
  auto listed = calls.call(p);
  if (!listed) return fail(listed.error());
  for (const auto& other : rows((*listed)->Result)) {
    if (other.CloudspaceID == d.Id() || other.Location != (*cs)->Location) continue;
    auto children = calls.call(cloudspaceParams<cust::GetCloudspaceNestedCloudspacesParams>(
        customerID, other.CloudspaceID));
    if (!children) {
      if (isNotFound(children.error())) continue;  // gone since the list was taken
      return fail(children.error());
    }
    for (const auto& child : rows((*children)->Result)) {
      if (child.CloudspaceID == d.Id()) return d.Set("parent_cloudspace_id", other.CloudspaceID);
    }
  }
  return {};
}

Result<void> fillImportedCloudspace(const Context& ctx, ResourceData& d, const std::any& meta) {
  return withCalls(findParentCloudspace)(ctx, d, meta);
}

}  // namespace

Resource resourceDrelmCloudSpace() {
  Resource definition{
      .Schema =
          {
              {"customer_id", immutable(1, Schema{.Type = TypeString, .Required = true})},
              {"location", immutable(2, Schema{.Type = TypeString, .Required = true})},
              {"name", {.Type = TypeString, .Required = true}},
              {"private_network", immutable(3, optionalComputed(TypeString))},
              {"external_network_id",
               immutable(4, Schema{.Type = TypeInt,
                                   .Optional = true,
                                   .ConflictsWith = {"parent_cloudspace_id"}})},
              {"parent_cloudspace_id",
               immutable(5, Schema{.Type = TypeString,
                                   .Optional = true,
                                   .ConflictsWith = {"external_network_id"}})},
              {"private", immutable(12, Schema{.Type = TypeBool, .Required = true})},
              {"custom_fw_cdrom_id", immutable(6, Schema{.Type = TypeInt,
                                                         .Optional = true,
                                                         .ConflictsWith = {"custom_fw_image_id"}})},
              {"custom_fw_disk_size", immutable(7, optionalInt())},
              {"custom_fw_image_id", immutable(8, Schema{.Type = TypeInt,
                                                         .Optional = true,
                                                         .ConflictsWith = {"custom_fw_cdrom_id"}})},
              {"custom_fw_memory", immutable(9, optionalInt())},
              {"custom_fw_type", immutable(10, Schema{.Type = TypeString, .Optional = true})},
              {"custom_fw_vcpus", immutable(11, optionalInt())},
              {"external_network_ip", computed(TypeString)},
              {"update_time", computed(TypeInt)},
              {"creation_time", computed(TypeFloat)},
              {"router_type", computed(TypeString)},
              {"cloudspace_mode", computed(TypeString)},
              {"cloudspace_id", computed(TypeString)},
              {"resource_limits",
               {.Type = TypeList,
                .Optional = true,
                .Computed = true,
                .Elem = Resource{.Schema =
                                     {
                                         {"memory_quota", optionalComputed(TypeFloat)},
                                         {"vdisk_space_quota", optionalComputed(TypeInt)},
                                         {"public_ip_quota", optionalComputed(TypeInt)},
                                         {"vcpu_quota", optionalComputed(TypeInt)},
                                         {"external_network_quota", optionalComputed(TypeInt)},
                                     }},
                .MaxItems = 1}},
              {"status", computed(TypeString)},
          },
      .Importer = newCompositeImporter(kImportFormat, fillImportedCloudspace),
      .CustomizeDiff =
          checkedOnCreate(checkCloudspaceConfig, immutableAttributesGuard(planCloudspaceUpdate)),
      .ValidateRawResourceConfig = checkedAtValidation(checkCloudspaceConfig),
  };
  return withCalls({resourceDrelmCloudSpaceCreate, resourceDrelmCloudSpaceRead,
                    resourceDrelmCloudSpaceUpdate, resourceDrelmCloudSpaceDelete},
                   std::move(definition));
}

}  // namespace drelm
