// The machine data source: one machine of a cloudspace, found by its VM ID or its exact name,
// with its settings, disks, operating-system accounts and network interfaces.
#include "drelm/data_source_common.h"
#include "drelm/machine_records.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/machines.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vm_info_model.h"
#include "swagger/generated/models/vms_model.h"

namespace drelm {

using sdk::core::quote;

namespace {

// The read's lookup and the resource's schema both take the attribute names from this one
// constant, so a renamed key changes in both together. The ID is an integer here.
constexpr datasource::ByIDOrName kGiven{
    .idKey = "vm_id", .idType = TypeInt, .nameKey = "name", .what = "machine"};

// Resolves the machine to its full answer, builds the nested lists from it, then stores one
// record. A failure in either of the first two steps returns before the store, so a partial
// machine is not written.
Result<void> dataSourceDrelmMachineRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  std::string cloudspaceID = d.Get("cloudspace_id").asString();

  // The message is built by a lambda that holds customerID and cloudspaceID by reference. Both
  // must stay alive until findThenGet has returned, so lookup must not outlive this function.
  auto lookup = kGiven.lookup([&](const std::string& name) {
    return fmt::format("no machine with name {} was found for customer {} and cloudspace {}",
                       quote(name), quote(customerID), quote(cloudspaceID));
  });
  // Both calls of the cloudspace's machines.
  cust::ListCloudspaceVirtualMachinesParams list;
  list.CustomerID = customerID;
  list.CloudspaceID = cloudspaceID;
  // The get carries the same customer and cloudspace as the list. If they differed, an ID found by
  // name in one cloudspace would be asked for in another. VMID is left unset here: its member
  // pointer is handed to findThenGet below.
  cust::GetVirtualMachineInfoParams get;
  get.CustomerID = customerID;
  get.CloudspaceID = cloudspaceID;
  auto found = datasource::findThenGet(calls, d, lookup, list, &models::VmsModel::Name,
                                       &models::VmsModel::VMID, get,
                                       &cust::GetVirtualMachineInfoParams::VMID);
  if (!found) return fail(found.error());
  // A reference into the answer that found holds, so found must stay in scope until the record
  // below is built.
  const models::VMInfoModel& vm = *found->answer;
  auto lists = machineLists(found->answer);
  if (!lists) return fail(lists.error());

  // The data source's own ID is text while vm_id stays a number: machine 42 is stored under "42"
  // with vm_id 42. The entries here are laid over the fields shared with the machines listing.
  return datasource::store(
      d, std::to_string(found->id),
      overlaid(machineRecord(vm), {
                                      {"cloudspace_id", vm.CloudspaceID},
                                      {"vm_id", found->id},
                                      {"description", vm.Description},
                                      {"hostname", vm.Hostname},
                                      {"impact_alert_hook", vm.ImpactAlertHook},
                                      {"os_image_name", vm.OsImageName},
                                      {"locked", vm.Locked},
                                      {"stack_id", vm.StackID},
                                      {"interfaces", lists->interfaces},
                                      {"accounts", lists->accounts},
                                      {"disks", lists->disks},
                                  }));
}

}  // namespace

// The keys that the read stores need an entry in this schema, so a new attribute is added in both
// places, or in machineRecord and machineSchema when the listing has it too.
Resource dataSourceDrelmMachine() {
  return Resource{
      .Schema = overlaid(machineSchema(), kGiven.schema(),
                         {
                             {"cloudspace_id", {.Type = TypeString, .Required = true}},
                             {"customer_id", {.Type = TypeString, .Required = true}},
                             {"description", computed(TypeString)},
                             {"hostname", computed(TypeString)},
                             {"impact_alert_hook", computed(TypeString)},
                             {"os_image_name", computed(TypeString)},
                             {"locked", computed(TypeBool)},
                             {"stack_id", computed(TypeInt)},
                             {"disks", machineDisksSchema()},
                             {"accounts", machineAccountsSchema()},
                             {"interfaces", machineInterfacesSchema()},
                             {"userdata", {.Type = TypeString, .Optional = true}},
                         }),
      .Read = withCalls(dataSourceDrelmMachineRead),
  };
}

}  // namespace drelm
