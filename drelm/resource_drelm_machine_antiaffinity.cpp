// The machine anti-affinity membership resource: one machine in one anti-affinity group. It
// exists while the group lists the machine; nothing about it changes in place.
#include <fmt/format.h>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/cloudspace_support.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "sdk/core/format.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_parameters.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_responses.h"
#include "swagger/generated/client/customers/antiaffinity_service.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_anti_affinity_groups_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_anti_affinity_groups_responses.h"
#include "swagger/generated/models/get_cloudspace_anti_affinity_group_vms_model.h"
#include "swagger/generated/models/get_cloudspace_anti_affinity_group_vms_model_vms.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"machine_antiaffinity",
                         {{componentAttribute, "customer_id", TypeString},
                          {componentAttribute, "cloudspace_id", TypeString},
                          {componentAttribute, "group_id", TypeString},
                          {componentID, "vm_id", TypeInt}}});

// A record addressing the group by the record's attributes (never by the resource ID).
template <class P>
P membershipParams(const Context& ctx, const drelmClient& c, const ResourceData& d) {
  auto p = cloudspaceParams<P>(ctx, c, d.Get("customer_id").asString(),
                               d.Get("cloudspace_id").asString());
  p.GroupID = d.Get("group_id").asString();
  return p;
}

Result<void> resourceDrelmMachineAntiAffinityRead(const Context& ctx, ResourceData& d,
                                                  const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto r = checked(ctx, "getVirtualMachineAntiAffinityGroups",
                   c.c.Customers.Antiaffinity->GetVirtualMachineAntiAffinityGroups(
                       membershipParams<cust::GetVirtualMachineAntiAffinityGroupsParams>(ctx, c, d),
                       c.getAuthInfo()));
  if (!r) {
    if (isNotFound(r.error())) {  // no group, so no membership
      d.SetId("");
      return {};
    }
    return fail(r.error());
  }
  d.SetId("");
  int64_t vmID = d.Get("vm_id").asInt();
  for (const auto* vm : presentElements(payloadOrEmpty((*r)->Payload).Vms)) {
    if (vm->VMID == vmID) {
      d.SetId(fmt::format("{}", vmID));
      return {};
    }
  }
  return {};
}

Result<void> resourceDrelmMachineAntiAffinityCreate(const Context& ctx, ResourceData& d,
                                                    const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  // The create call and each look after a lost answer run to their ends whatever Stop says;
  // a Stop ends only the pauses between the looks.
  Context createCtx = createContext(ctx);
  auto p = membershipParams<cust::AddVirtualMachineAntiAffinityGroupsParams>(createCtx, c, d);
  p.VMID = d.Get("vm_id").asInt();
  std::string what =
      fmt::format("membership of machine {} in anti-affinity group {}", p.VMID, p.GroupID);
  ImportHint hint{kImportFormat, {p.CustomerID, p.CloudspaceID, p.GroupID}};
  auto before = existsBefore(d, fmt::format("{}", p.VMID),
                             [&] { return resourceDrelmMachineAntiAffinityRead(ctx, d, meta); });
  if (!before) return fail(before.error());
  if (auto r = checked(
          createCtx, "addVirtualMachineAntiAffinityGroups",
          c.c.Customers.Antiaffinity->AddVirtualMachineAntiAffinityGroups(p, c.getAuthInfo()));
      !r) {
    auto settled =
        settleNamedCreate(ctx, what, hint, r.error(), *before, d, fmt::format("{}", p.VMID),
                          [&] { return resourceDrelmMachineAntiAffinityRead(createCtx, d, meta); });
    if (!settled) return settled;
    return stopAfterCreate(ctx, what);
  }
  // The platform accepted the membership: keep it in the state whatever the read finds, so a
  // membership that does not show is reported (and replaced next time) rather than lost.
  auto created = createdID("anti-affinity membership", fmt::format("{}", p.VMID));
  if (!created) return fail(created.error());
  const std::string& id = *created;
  d.SetId(id);
  if (auto stopped = stopAfterCreate(ctx, what); !stopped) return stopped;
  if (auto read = resourceDrelmMachineAntiAffinityRead(ctx, d, meta); !read) return read;
  if (d.Id().empty()) {
    d.SetId(id);
    return fail(fmt::format("machine {} is not listed in anti-affinity group {} after it was added",
                            p.VMID, sdk::core::quote(p.GroupID)));
  }
  return {};
}

// Never reached with a change: the guard refuses every attribute.
Result<void> resourceDrelmMachineAntiAffinityUpdate(const Context&, ResourceData&,
                                                    const std::any&) {
  return {};
}

Result<void> resourceDrelmMachineAntiAffinityDelete(const Context& ctx, ResourceData& d,
                                                    const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto p = membershipParams<cust::DeleteAntiAffinityGroupVirtualMachineParams>(ctx, c, d);
  p.VMID = d.Get("vm_id").asInt();
  auto r = checked(
      ctx, "deleteAntiAffinityGroupVirtualMachine",
      c.c.Customers.Antiaffinity->DeleteAntiAffinityGroupVirtualMachine(p, c.getAuthInfo()));
  if (!r && !isNotFound(r.error())) return fail(r.error());
  return {};
}

}  // namespace

Resource resourceDrelmMachineAntiAffinity() {
  return Resource{
      .Schema =
          {
              {"cloudspace_id", {.Type = TypeString, .Required = true}},
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"group_id", {.Type = TypeString, .Required = true}},
              {"vm_id", {.Type = TypeInt, .Required = true}},
          },
      .Create = resourceDrelmMachineAntiAffinityCreate,
      .Read = resourceDrelmMachineAntiAffinityRead,
      .Update = resourceDrelmMachineAntiAffinityUpdate,
      .Delete = resourceDrelmMachineAntiAffinityDelete,
      .Importer = newCompositeImporter(kImportFormat),
      .CustomizeDiff =
          immutableAttributesGuard({"cloudspace_id", "customer_id", "group_id", "vm_id"}),
  };
}

}  // namespace drelm
