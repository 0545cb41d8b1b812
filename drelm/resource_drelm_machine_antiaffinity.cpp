// The machine anti-affinity membership resource: one machine in one anti-affinity group. It
// exists while the group lists the machine; nothing about it changes in place.
#include <fmt/format.h>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "sdk/core/format.h"
#include "swagger/generated/client/customers/antiaffinity.h"
#include "swagger/generated/models/get_cloudspace_anti_affinity_group_vms_model.h"
#include "swagger/generated/models/get_cloudspace_anti_affinity_group_vms_model_vms.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"machine_antiaffinity",
                         {attributePart("customer_id"), attributePart("cloudspace_id"),
                          attributePart("group_id"), idPart("vm_id", TypeInt)}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetVirtualMachineAntiAffinityGroupsParams>("machine_antiaffinity");
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("machine_antiaffinity", LostCreate::read);

// A record addressing the group by the record's attributes (never by the resource ID).
template <class P>
P membershipParams(const ResourceData& d) {
  P p;
  p.CustomerID = d.Get("customer_id").asString();
  p.CloudspaceID = d.Get("cloudspace_id").asString();
  p.GroupID = d.Get("group_id").asString();
  return p;
}

Result<void> resourceDrelmMachineAntiAffinityRead(const Calls& calls, ResourceData& d) {
  auto group = calls.call(membershipParams<cust::GetVirtualMachineAntiAffinityGroupsParams>(d));
  if (!group) {
    if (isNotFound(group.error())) {  // no group, so no membership
      d.SetId("");
      return {};
    }
    return fail(group.error());
  }
  d.SetId("");
  int64_t vmID = d.Get("vm_id").asInt();
  for (const auto& vm : rows((*group)->Vms)) {
    if (vm.VMID == vmID) {
      d.SetId(fmt::format("{}", vmID));
      return {};
    }
  }
  return {};
}

Result<void> resourceDrelmMachineAntiAffinityCreate(const Calls& calls, ResourceData& d) {
  // The create call and each look after a lost answer run to their ends whatever Stop says;
  // a Stop ends only the pauses between the looks.
  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  auto p = membershipParams<cust::AddVirtualMachineAntiAffinityGroupsParams>(d);
  p.VMID = d.Get("vm_id").asInt();
  std::string what =
      fmt::format("membership of machine {} in anti-affinity group {}", p.VMID, p.GroupID);
  ImportHint hint{kImportFormat, {p.CustomerID, p.CloudspaceID, p.GroupID}};
  auto before = existsBefore(d, fmt::format("{}", p.VMID),
                             [&] { return resourceDrelmMachineAntiAffinityRead(calls, d); });
  if (!before) return fail(before.error());
  if (auto r = creating.call(p); !r) {
    auto settled =
        settleNamedCreate(calls.ctx, what, hint, r.error(), *before, d, fmt::format("{}", p.VMID),
                          [&] { return resourceDrelmMachineAntiAffinityRead(creating, d); });
    if (!settled) return settled;
    return stopAfterCreate(calls.ctx, what);
  }
  // The platform accepted the membership: keep it in the state whatever the read finds, so a
  // membership that does not show is reported (and replaced next time) rather than lost.
  auto created = createdID("anti-affinity membership", fmt::format("{}", p.VMID));
  if (!created) return fail(created.error());
  const std::string& id = *created;
  d.SetId(id);
  if (auto stopped = stopAfterCreate(calls.ctx, what); !stopped) return stopped;
  if (auto read = resourceDrelmMachineAntiAffinityRead(calls, d); !read) return read;
  if (d.Id().empty()) {
    d.SetId(id);
    return fail(fmt::format("machine {} is not listed in anti-affinity group {} after it was added",
                            p.VMID, sdk::core::quote(p.GroupID)));
  }
  return {};
}

// Never reached with a change: the guard refuses every attribute.
Result<void> resourceDrelmMachineAntiAffinityUpdate(const Calls&, ResourceData&) { return {}; }

Result<void> resourceDrelmMachineAntiAffinityDelete(const Calls& calls, ResourceData& d) {
  auto p = membershipParams<cust::DeleteAntiAffinityGroupVirtualMachineParams>(d);
  p.VMID = d.Get("vm_id").asInt();
  return deleted(calls.call(p));
}

}  // namespace

Resource resourceDrelmMachineAntiAffinity() {
  Resource definition{
      .Schema =
          {
              {"cloudspace_id", immutable(1, Schema{.Type = TypeString, .Required = true})},
              {"customer_id", immutable(2, Schema{.Type = TypeString, .Required = true})},
              {"group_id", immutable(3, Schema{.Type = TypeString, .Required = true})},
              {"vm_id", immutable(4, Schema{.Type = TypeInt, .Required = true})},
          },
      .Importer = newCompositeImporter(kImportFormat),
      .CustomizeDiff = immutableAttributesGuard(),
  };
  return withCalls({resourceDrelmMachineAntiAffinityCreate, resourceDrelmMachineAntiAffinityRead,
                    resourceDrelmMachineAntiAffinityUpdate, resourceDrelmMachineAntiAffinityDelete},
                   std::move(definition));
}

}  // namespace drelm
