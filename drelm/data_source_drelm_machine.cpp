// The machine data source: one machine of a cloudspace, found by its VM ID or its exact name,
// with its settings, disks, operating-system accounts and network interfaces.
#include "drelm/data_source_common.h"
#include "drelm/machine_helpers.h"
#include "drelm/machine_records.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/machines.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vm_info_model.h"
#include "swagger/generated/models/vms_model.h"

namespace drelm {

using sdk::core::quote;

namespace {

// Every machine of the cloudspace as (name, VM ID), for the name lookup.
Result<datasource::Candidates<int64_t>> machineCandidates(const Calls& calls,
                                                          const std::string& customerID,
                                                          const std::string& cloudspaceID) {
  auto machines = listMachines(calls, customerID, cloudspaceID);
  if (!machines) return fail(machines.error());
  datasource::Candidates<int64_t> out;
  for (const models::VmsModel& vm : rows((*machines)->Result)) out.emplace_back(vm.Name, vm.VMID);
  return out;
}

Result<void> dataSourceDrelmMachineRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  std::string cloudspaceID = d.Get("cloudspace_id").asString();

  datasource::NameLookup lookup{
      "name", "vm_id", "machine", [&](const std::string& name) {
        return fmt::format("no machine with name {} was found for customer {} and cloudspace {}",
                           quote(name), quote(customerID), quote(cloudspaceID));
      }};
  auto vmID = datasource::findByIDOrName<int64_t>(
      d, lookup, [&] { return machineCandidates(calls, customerID, cloudspaceID); });
  if (!vmID) return fail(vmID.error());

  cust::GetVirtualMachineInfoParams p;
  p.CustomerID = customerID;
  p.CloudspaceID = cloudspaceID;
  p.VMID = *vmID;
  auto answer = calls.call(p);
  if (!answer) return fail(answer.error());
  const models::VMInfoModel& vm = **answer;
  auto lists = machineLists(*answer);
  if (!lists) return fail(lists.error());

  d.SetId(std::to_string(*vmID));
  return setAll(d, {
                       {"cloudspace_id", vm.CloudspaceID},
                       {"vm_id", *vmID},
                       {"name", vm.Name},
                       {"appliance", vm.Appliance},
                       {"description", vm.Description},
                       {"image_id", vm.ImageID},
                       {"status", vm.Status},
                       {"memory", vm.Memory},
                       {"vcpus", vm.Vcpus},
                       {"update_time", vm.UpdateTime},  // the fraction is dropped
                       {"hostname", vm.Hostname},
                       {"impact_alert_hook", vm.ImpactAlertHook},
                       {"creation_time", vm.CreationTime},
                       {"os_image_name", vm.OsImageName},
                       {"locked", vm.Locked},
                       {"stack_id", vm.StackID},
                       {"storage", vm.Storage},
                       {"interfaces", lists->interfaces},
                       {"accounts", lists->accounts},
                       {"disks", lists->disks},
                   });
}

}  // namespace

Resource dataSourceDrelmMachine() {
  using datasource::computed;
  using datasource::computedList;
  return Resource{
      .Schema =
          {
              {"vm_id", {.Type = TypeInt, .Optional = true, .ConflictsWith = {"name"}}},
              {"cloudspace_id", {.Type = TypeString, .Required = true}},
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"name", {.Type = TypeString, .Optional = true, .ConflictsWith = {"vm_id"}}},
              {"appliance", computed(TypeBool)},
              {"description", computed(TypeString)},
              {"image_id", computed(TypeInt)},
              {"status", computed(TypeString)},
              {"memory", computed(TypeInt)},
              {"vcpus", computed(TypeInt)},
              {"update_time", computed(TypeInt)},
              {"hostname", computed(TypeString)},
              {"impact_alert_hook", computed(TypeString)},
              {"creation_time", computed(TypeFloat)},
              {"os_image_name", computed(TypeString)},
              {"locked", computed(TypeBool)},
              {"stack_id", computed(TypeInt)},
              {"storage", computed(TypeInt)},
              {"disks", machineDisksSchema()},
              {"accounts", machineAccountsSchema()},
              {"interfaces", machineInterfacesSchema()},
              {"userdata", {.Type = TypeString, .Optional = true}},
          },
      .Read = withCalls(dataSourceDrelmMachineRead),
  };
}

}  // namespace drelm
