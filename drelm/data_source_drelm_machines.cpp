// The machines data source: every machine of a cloudspace under `entities`, in the platform's
// order.
#include "drelm/data_source_common.h"
#include "drelm/machine_records.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/machines.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vms_model.h"
#include "swagger/generated/models/vms_model_network_interfaces.h"

namespace drelm {

namespace {

// One network interface of a listed machine. The four keys must match the element schema of
// interfaces in the data source below, where network_id is the one integer.
ValueMap interfaceRecord(const models::VmsModelNetworkInterfaces& nic) {
  return {{"mac_address", nic.MacAddress},
          {"ip_address", nic.IPAddress},
          {"device_name", nic.DeviceName},
          {"network_id", nic.NetworkID}};
}

// The budget comes from the caller and is taken by reference, so what the interfaces and disks of
// a machine add to it is kept after this record is returned.
ValueMap listedMachineRecord(ReadBudget& budget, const models::VmsModel& vm) {
  // Disks are passed on as a plain list of integers, to fit the TypeInt elements declared below,
  // whereas interfaces go through interfaceRecord to become nested records.
  return overlaid(machineRecord(vm),
                  {
                      {"reference_id", vm.ReferenceID},
                      {"interfaces", budget.records(vm.NetworkInterfaces, interfaceRecord)},
                      {"disks", budget.list(vm.Disks)},
                  });
}

}  // namespace

// Named by its cloudspace.
Resource dataSourceDrelmMachines() {
  using Params = cust::ListCloudspaceVirtualMachinesParams;
  // The record function and the schema are given side by side and must name the same attributes.
  // The scope ties the attribute cloudspace_id to the request's CloudspaceID, the field that
  // limits the listing to one cloudspace.
  return datasource::listingDataSource(
      listedMachineRecord,
      overlaid(
          machineSchema(),
          {
              {"reference_id", computed(TypeString)},
              {"interfaces", computedList({
                                 {"mac_address", computed(TypeString)},
                                 {"ip_address", computed(TypeString)},
                                 {"device_name", computed(TypeString)},
                                 {"network_id", computed(TypeInt)},
                             })},
              {"disks",
               {.Type = TypeList, .Computed = true, .Elem = sdk::schema::Schema{.Type = TypeInt}}},
          }),
      datasource::Listing<Params>{.scope = {{"cloudspace_id", &Params::CloudspaceID}},
                                  .namedBy = "cloudspace_id"});
}

}  // namespace drelm
