// The machines data source: every machine of a cloudspace under `entities`, in the platform's
// order.
#include "drelm/data_source_common.h"
#include "drelm/machine_helpers.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/machines.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vms_model.h"
#include "swagger/generated/models/vms_model_network_interfaces.h"

namespace drelm {

namespace {

ValueMap interfaceRecord(const models::VmsModelNetworkInterfaces& nic) {
  return {{"mac_address", nic.MacAddress},
          {"ip_address", nic.IPAddress},
          {"device_name", nic.DeviceName},
          {"network_id", nic.NetworkID}};
}

ValueMap machineRecord(ReadBudget& budget, const models::VmsModel& vm) {
  return {
      {"appliance", vm.Appliance},
      {"creation_time", vm.CreationTime},
      {"image_id", vm.ImageID},
      {"memory", vm.Memory},
      {"name", vm.Name},
      {"reference_id", vm.ReferenceID},
      {"status", vm.Status},
      {"storage", vm.Storage},
      {"update_time", vm.UpdateTime},  // the fraction is dropped
      {"vcpus", vm.Vcpus},
      {"vm_id", vm.VMID},
      {"interfaces", budget.records(vm.NetworkInterfaces, interfaceRecord)},
      {"disks", budget.list(vm.Disks)},
  };
}

Result<void> dataSourceDrelmMachinesRead(const Calls& calls, ResourceData& d) {
  std::string cloudspaceID = d.Get("cloudspace_id").asString();
  auto machines = listMachines(calls, d.Get("customer_id").asString(), cloudspaceID);
  if (!machines) return fail(machines.error());

  ReadBudget budget(*machines);
  auto entities = budget.records(
      (*machines)->Result, [&](const models::VmsModel& vm) { return machineRecord(budget, vm); });
  if (auto r = budget.check(); !r) return r;
  if (auto r = d.Set("entities", entities); !r) return r;
  d.SetId(cloudspaceID);
  return {};
}

}  // namespace

Resource dataSourceDrelmMachines() {
  using datasource::computed;
  using datasource::computedList;
  return Resource{
      .Schema =
          {
              {"cloudspace_id", {.Type = TypeString, .Required = true}},
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"entities", computedList({
                               {"appliance", computed(TypeBool)},
                               {"creation_time", computed(TypeFloat)},
                               {"image_id", computed(TypeInt)},
                               {"memory", computed(TypeInt)},
                               {"name", computed(TypeString)},
                               {"reference_id", computed(TypeString)},
                               {"status", computed(TypeString)},
                               {"storage", computed(TypeInt)},
                               {"update_time", computed(TypeInt)},
                               {"vcpus", computed(TypeInt)},
                               {"vm_id", computed(TypeInt)},
                               {"interfaces", computedList({
                                                  {"mac_address", computed(TypeString)},
                                                  {"ip_address", computed(TypeString)},
                                                  {"device_name", computed(TypeString)},
                                                  {"network_id", computed(TypeInt)},
                                              })},
                               {"disks",
                                {.Type = TypeList,
                                 .Computed = true,
                                 .Elem = sdk::schema::Schema{.Type = TypeInt}}},
                           })},
          },
      .Read = withCalls(dataSourceDrelmMachinesRead),
  };
}

}  // namespace drelm
