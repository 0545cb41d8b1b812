#pragma once
// What the machine data sources and the machine resource store alike: the attributes a machine's
// row in its cloudspace's list and its get share, and a machine's disks, interfaces and
// operating-system accounts, each as the schema and the records built from the platform's
// answer.
#include "drelm/answers.h"
#include "drelm/read_budget.h"
#include "drelm/schema_shorthand.h"
#include "sdk/core/result.h"
#include "sdk/schema/schema.h"
#include "sdk/schema/value.h"
#include "swagger/generated/models/vm_info_model.h"
#include "swagger/generated/models/vm_info_model_disks.h"
#include "swagger/generated/models/vm_info_model_network_interfaces.h"
#include "swagger/generated/models/vm_info_model_os_accounts.h"

namespace drelm {

// The attributes of a machine that a row of its cloudspace's list and the answer of its get
// share (two models of one shape). The update time's fraction is dropped.
template <class VM>
sdk::schema::ValueMap machineRecord(const VM& vm) {
  return {{"appliance", vm.Appliance}, {"creation_time", vm.CreationTime},
          {"image_id", vm.ImageID},    {"memory", vm.Memory},
          {"name", vm.Name},           {"status", vm.Status},
          {"storage", vm.Storage},     {"update_time", vm.UpdateTime},
          {"vcpus", vm.Vcpus},         {"vm_id", vm.VMID}};
}
// The schema of those attributes, all set by the platform.
inline sdk::schema::SchemaMap machineSchema() {
  using sdk::schema::TypeBool;
  using sdk::schema::TypeFloat;
  using sdk::schema::TypeInt;
  using sdk::schema::TypeString;
  return {{"appliance", computed(TypeBool)}, {"creation_time", computed(TypeFloat)},
          {"image_id", computed(TypeInt)},   {"memory", computed(TypeInt)},
          {"name", computed(TypeString)},    {"status", computed(TypeString)},
          {"storage", computed(TypeInt)},    {"update_time", computed(TypeInt)},
          {"vcpus", computed(TypeInt)},      {"vm_id", computed(TypeInt)}};
}

inline sdk::schema::ValueMap machineInterfaceRecord(
    const api::models::VMInfoModelNetworkInterfaces& nic) {
  return {{"mac_address", nic.MacAddress},
          {"ip_address", nic.IPAddress},
          {"network_id", nic.NetworkID},
          {"device_name", nic.DeviceName},
          {"nic_type", nic.NicType}};
}

inline sdk::schema::ValueMap machineAccountRecord(
    const api::models::VMInfoModelOsAccounts& account) {
  return {{"login", account.Login}, {"password", account.Password}};
}

inline sdk::schema::ValueMap machineDiskRecord(const api::models::VMInfoModelDisks& disk) {
  return {{"description", disk.Description},
          {"disk_id", disk.DiskID},
          {"disk_name", disk.DiskName},
          {"disk_size", disk.DiskSize},
          {"disk_type", disk.DiskType},
          {"exposed", disk.Exposed},
          {"order", disk.Order},
          {"pci_bus", disk.PciBus},
          {"pci_slot", disk.PciSlot},
          {"status", disk.Status}};
}

// A machine's interfaces, accounts and disks as stored, built from its answer within the read's
// budget.
struct MachineLists {
  sdk::schema::ValueList interfaces, accounts, disks;
};
inline sdk::core::Result<MachineLists> machineLists(const Answer<api::models::VMInfoModel>& vm) {
  ReadBudget budget(vm);
  MachineLists out{budget.records(vm->NetworkInterfaces, machineInterfaceRecord),
                   budget.records(vm->OsAccounts, machineAccountRecord),
                   budget.records(vm->Disks, machineDiskRecord)};
  if (auto r = budget.check(); !r) return sdk::core::fail(r.error());
  return out;
}

inline sdk::schema::Schema machineInterfacesSchema() {
  using sdk::schema::TypeInt;
  using sdk::schema::TypeString;
  return computedList({{"mac_address", computed(TypeString)},
                       {"ip_address", computed(TypeString)},
                       {"device_name", computed(TypeString)},
                       {"network_id", computed(TypeInt)},
                       {"nic_type", computed(TypeString)}});
}

// The passwords make the whole account list a secret: a plan shows neither the logins nor how
// many accounts there are next to them.
inline sdk::schema::Schema machineAccountsSchema() {
  using sdk::schema::TypeString;
  auto accounts =
      computedList({{"login", computed(TypeString)},
                    {"password", {.Type = TypeString, .Computed = true, .Sensitive = true}}});
  accounts.Sensitive = true;
  return accounts;
}

inline sdk::schema::Schema machineDisksSchema() {
  using sdk::schema::TypeBool;
  using sdk::schema::TypeInt;
  using sdk::schema::TypeString;
  return computedList({{"description", computed(TypeString)},
                       {"disk_id", computed(TypeInt)},
                       {"disk_name", computed(TypeString)},
                       {"disk_size", computed(TypeInt)},
                       {"disk_type", computed(TypeString)},
                       {"exposed", computed(TypeBool)},
                       {"order", computed(TypeString)},
                       {"pci_bus", computed(TypeInt)},
                       {"pci_slot", computed(TypeInt)},
                       {"status", computed(TypeString)}});
}

}  // namespace drelm
