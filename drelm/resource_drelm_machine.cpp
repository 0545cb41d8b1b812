// The machine resource: one virtual machine of a cloudspace, with the settings its create call
// cannot carry (boot-disk IOPS, external networks, default-gateway role, rescue disk) applied
// by follow-up calls.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "drelm/answers.h"
#include "drelm/api_call.h"
#include "drelm/cidr.h"
#include "drelm/client.h"
#include "drelm/config_checks.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/machine_helpers.h"
#include "drelm/machine_records.h"
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "drelm/schema_shorthand.h"
#include "drelm/state.h"
#include "sdk/core/format.h"
#include "sdk/core/log.h"
#include "swagger/generated/client/customers/cloudspaces.h"
#include "swagger/generated/client/customers/disks.h"
#include "swagger/generated/client/customers/external_nics.h"
#include "swagger/generated/client/customers/machines.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/default_gateway.h"
#include "swagger/generated/models/disk_model.h"
#include "swagger/generated/models/disk_model_iotune.h"
#include "swagger/generated/models/external_nic_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vm_external_nic_struct.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vm_info_model.h"
#include "swagger/generated/models/vm_info_model_disks.h"
#include "swagger/generated/models/vm_info_model_network_interfaces.h"
#include "swagger/generated/models/vmid_model.h"
#include "swagger/generated/models/vms_model.h"

namespace drelm {

using sdk::core::logf;

namespace {

const ImportFormat& kImportFormat = declareImportFormat(
    {"machine",
     {attributePart("customer_id"), attributePart("cloudspace_id"), idPart("vm_id", TypeInt)}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetVirtualMachineInfoParams>("machine");
[[maybe_unused]] const LostCreateWay& kLostCreate = declareLostCreate("machine", LostCreate::look);

constexpr auto kVMDeletionPause = std::chrono::seconds(2);
constexpr int kVMDeletionPolls = 150;
constexpr auto kVMListTimeout = std::chrono::seconds(10);

// For a call whose answer says no more than that it succeeded.
template <class A>
Result<void> succeeded(const Result<A>& answer) {
  if (!answer) return fail(answer.error());
  return {};
}

// One machine of one cloudspace, and the calls about it.
struct Machine : Calls {
  std::string customerID;
  std::string cloudspaceID;
  int64_t vmID = 0;

  // The machine a resource's state names.
  static Result<Machine> of(const Calls& calls, const ResourceData& d) {
    auto vmID = parseResourceID(d.Id());
    if (!vmID) return fail(vmID.error());
    return Machine{calls, d.Get("customer_id").asString(), d.Get("cloudspace_id").asString(),
                   *vmID};
  }

  // A parameter record that names the machine's cloudspace.
  template <class P>
  P cloudspaceParams() const {
    P p;
    p.CustomerID = customerID;
    p.CloudspaceID = cloudspaceID;
    return p;
  }

  // A parameter record that names this machine.
  template <class P>
  P params() const {
    auto p = cloudspaceParams<P>();
    p.VMID = vmID;
    return p;
  }

  // A parameter record that names one disk of the customer's, in the machine's location.
  template <class P>
  P diskParams(int64_t diskID, const std::string& location) const {
    P p;
    p.CustomerID = customerID;
    p.DiskID = diskID;
    p.Location = location;
    return p;
  }

  Result<Answer<models::VMInfoModel>> info() const {
    return call(params<cust::GetVirtualMachineInfoParams>());
  }

  Result<Answer<models::ExternalNicStructs>> externalNICs() const {
    return call(params<cust::ListExternalNetworksVirtualMachineParams>());
  }

  // The machine's cloudspace; fails with "failed to look up customer ID %s, cloudspace ID %s".
  Result<Answer<models::CloudspaceInfoModel>> cloudspace() const {
    auto cs = call(cloudspaceParams<cust::GetCloudspaceInfoParams>());
    if (!cs) {
      return fail(sdk::core::Error::wrap(fmt::format("failed to look up customer ID {}, "
                                                     "cloudspace ID {}",
                                                     customerID, cloudspaceID),
                                         cs.error()));
    }
    return cs;
  }

  // The disk of type "BOOT"; fails with "machine %s has no boot disk" when it has none.
  Result<int64_t> bootDiskID() const {
    auto vm = info();
    if (!vm) return fail(vm.error());
    for (const auto& disk : rows((*vm)->Disks)) {
      if (disk.DiskType == "BOOT") return disk.DiskID;
    }
    return fail(fmt::format("machine {} has no boot disk", (*vm)->Name));
  }

  Result<void> attachExternalNetwork(int64_t networkID) const {
    auto p = params<cust::AttachExternalNetworksVirtualMachineParams>();
    p.ExternalNetworkID = networkID;
    // The network goes in the query, which no error text shows: this one names it.
    if (auto r = succeeded(call(p)); !r)
      return fail(sdk::core::Error::wrap(
          fmt::format("cannot attach external network {}", networkID), r.error()));
    return {};
  }

  Result<void> detachExternalNetwork(const std::string& address) const {
    auto p = params<cust::DetachExternalNetworksVirtualMachineParams>();
    p.ExternalIPAddress = address;
    return succeeded(call(p));
  }

  Result<void> setDefaultGateway(const std::string& gateway) const {
    auto p = cloudspaceParams<cust::SetCloudspaceDefaultGatewayParams>();
    p.Gateway = gateway;
    return call(p);
  }

  // The machine becomes its cloudspace's default gateway through its private address.
  Result<void> actAsDefaultGateway(bool logIt) const {
    auto answer = info();
    if (!answer) return fail(answer.error());
    const auto& vm = *answer;
    auto nics = externalNICs();
    if (!nics) return fail(nics.error());
    std::string address = privateAddress(*vm, **nics);
    if (address.empty()) {
      return fail(
          fmt::format("Cannot set Machine {} as default gateway of Cloudspace {}: the "
                      "Machine has no private network IP set",
                      vm->Name, vm->CloudspaceID));
    }
    if (logIt)
      logf("[DEBUG] Make VM({}) a default gateway of its cloudspace({})", vmID, vm->CloudspaceID);
    return setDefaultGateway(address);
  }

  // The cloudspace's default gateway goes back to the first address of its private network.
  Result<void> restoreDefaultGateway() const {
    auto cs = call(cloudspaceParams<cust::GetCloudspaceInfoParams>());
    if (!cs) return fail(cs.error());
    auto gateway = firstHostAddress((*cs)->PrivateNetwork);
    if (!gateway) return fail(gateway.error());
    return setDefaultGateway(*gateway);
  }

  Result<void> restartFromRescueDisk(int64_t rescueDiskID) const {
    auto stop = params<cust::StopVirtualMachineParams>();
    stop.Force = true;
    if (auto r = call(stop); !r) return fail(r.error());
    auto start = params<cust::StartVirtualMachineParams>();
    start.RescueDiskID = rescueDiskID;
    return succeeded(call(start));
  }

  Result<void> setBootDiskIOPS(int64_t bootDiskID, int64_t iops,
                               const std::string& location) const {
    auto p = diskParams<cust::SetDiskLimitIOParams>(bootDiskID, location);
    p.Iops = iops;
    return succeeded(call(p));
  }

  Result<std::string> defaultGateway() const {
    auto r = call(cloudspaceParams<cust::GetCloudspaceDefaultGatewayParams>());
    if (!r) return fail(r.error());
    return (*r)->DefaultGateway_;
  }

  // The disk's IOPS limit as the platform holds it, 0 when it reports none.
  Result<double> diskIOPS(int64_t diskID, const std::string& location) const {
    auto disk = call(diskParams<cust::GetDiskInfoParams>(diskID, location));
    if (!disk) return fail(disk.error());
    return (*disk)->Iotune ? (*disk)->Iotune->Iops : 0;
  }

  Result<void> resizeBootDisk(int64_t bootDiskID, int64_t size, const std::string& location) const {
    auto p = diskParams<cust::ResizeDiskParams>(bootDiskID, location);
    p.DiskSize = size;
    return succeeded(call(p));
  }
};

Result<void> checkImageChoice(int64_t imageID, int64_t cdromID, const std::string& osType) {
  if (imageID == 0 && cdromID == 0) return fail("no cdrom ID or an image ID has been defined");
  if (imageID == 0 && cdromID > 0 && osType.empty()) {
    return fail("os_type is required when using cdrom image or creating an empty VM");
  }
  if (imageID > 0 && cdromID > 0) return fail("only cdrom ID or image ID can be defined, not both");
  return {};
}

Result<void> checkConfiguredImageChoice(const sdk::schema::RawConfig& config, ConfigFor subject) {
  Value image = config.Get("image_id");
  Value cdrom = config.Get("cdrom_id");
  Value osType = config.Get("os_type");
  // Left out, each reads as the create reads it: 0 or the empty text.
  if (!image.isKnown() || !cdrom.isKnown() || !osType.isKnown()) return {};
  int64_t imageID = image.asInt(), cdromID = cdrom.asInt();
  // An existing machine keeps the image it reports where the configuration leaves image_id
  // out, and writing what it reports is right for it too, 0 included (a machine made from a
  // CD-ROM may report no image; a configuration Terraform generates after an import writes what
  // it reports): only a create needs one of the two. A CD-ROM without its operating-system
  // type, or with an image too, is how no machine is made.
  if (subject == ConfigFor::anyObject && imageID == 0 && cdromID == 0) return {};
  return checkImageChoice(imageID, cdromID, osType.asString());
}

// The machines of the cloudspace that carry what the create sends (name, memory, CPUs, image),
// not on their way out: what a create whose answer was lost may have made.
Result<std::vector<Candidate>> machineCandidates(const Calls& calls,
                                                 const cust::CreateVirtualMachineParams& asked) {
  auto machines = listMachines(calls, asked.CustomerID, asked.CloudspaceID);
  if (!machines) return fail(machines.error());
  std::vector<Candidate> ids;
  for (const models::VmsModel& vm : rows((*machines)->Result)) {
    if (vm.Name == asked.Name && vm.Memory == asked.Memory && vm.Vcpus == asked.Vcpus &&
        (!asked.ImageID || vm.ImageID == *asked.ImageID) && !leavingStatus(vm.Status))
      ids.push_back({fmt::format("{}", vm.VMID), vm.CreationTime});
  }
  return ids;
}

ImportHint machineImport(const std::string& customerID, const std::string& cloudspaceID) {
  return ImportHint{kImportFormat, {customerID, cloudspaceID}};
}

// The create call and each look after a lost answer run on a context that Stop does not end;
// the pauses between the looks sleep on the callback's.
Result<int64_t> createMachine(const Calls& calls, const ResourceData& d) {
  int64_t cdromID = d.Get("cdrom_id").asInt();
  int64_t imageID = d.Get("image_id").asInt();
  std::string osType = d.Get("os_type").asString();
  if (auto ok = checkImageChoice(imageID, cdromID, osType); !ok) return fail(ok.error());

  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  cust::CreateVirtualMachineParams p;
  p.CloudspaceID = d.Get("cloudspace_id").asString();
  p.CustomerID = d.Get("customer_id").asString();
  p.Name = d.Get("name").asString();
  p.Description = d.Get("description").asString();
  p.Memory = d.Get("memory").asInt();
  p.Vcpus = d.Get("vcpus").asInt();
  p.DiskSize = d.Get("disk_size").asInt();
  if (auto disks = d.GetOkExists("data_disks")) p.DataDisks = disks->asIntList();
  if (cdromID > 0) {
    p.CdromID = cdromID;
  } else {
    p.ImageID = imageID;
  }
  if (!osType.empty()) p.OsType = osType;
  if (auto ip = d.Get("private_ip").asString(); !ip.empty()) p.PrivateIP = ip;
  if (auto userdata = d.Get("userdata").asString(); !userdata.empty()) p.UserData = userdata;
  auto r = creating.call(p);
  if (r) return (*r)->VMID;
  return fail(settleCreate(
      calls.ctx,
      fmt::format("machine {} in cloudspace {}", sdk::core::quote(p.Name), p.CloudspaceID),
      machineImport(p.CustomerID, p.CloudspaceID), r.error(),
      [&] { return machineCandidates(creating, p); }));
}

Result<void> setMachineState(ResourceData& d, const Answer<models::VMInfoModel>& answer) {
  const models::VMInfoModel& vm = *answer;
  auto updateTime = truncateToInt(vm.UpdateTime, "update_time");
  if (!updateTime) return fail(updateTime.error());
  auto lists = machineLists(answer);
  if (!lists) return fail(lists.error());
  if (auto stored =
          setAll(d, {{"vm_id", vm.VMID}, {"name", vm.Name}, {"description", vm.Description}});
      !stored) {
    return stored;
  }
  if (auto disks = rows(vm.Disks); disks.begin() != disks.end()) {
    if (auto stored = d.Set("disk_size", disks.begin()->DiskSize); !stored) return stored;
  }
  return setAll(d, {{"vcpus", vm.Vcpus},
                    {"memory", vm.Memory},
                    {"image_id", vm.ImageID},
                    {"status", vm.Status},
                    {"update_time", *updateTime},
                    {"hostname", vm.Hostname},
                    {"impact_alert_hook", vm.ImpactAlertHook},
                    {"creation_time", vm.CreationTime},
                    {"os_image", vm.OsImageName},
                    {"locked", vm.Locked},
                    {"interfaces", lists->interfaces},
                    {"accounts", lists->accounts},
                    {"disks", lists->disks}});
}

// The interfaces the last read stored (the prior state's: a plan that attaches leaves the new
// ones unknown), as the network reconciliation reads them.
std::vector<StoredInterface> storedInterfaces(const ValueList& interfaces) {
  std::vector<StoredInterface> out;
  for (const auto& e : interfaces)
    out.push_back({e["network_id"].asInt(), e["ip_address"].asString()});
  return out;
}

Result<void> reconcileMachineNetworks(const Machine& m, const ResourceData& d) {
  if (auto planned = d.GetOkExists("external_networks")) {
    auto change = reconcileExternalNetworks(
        d.GetChange("external_networks").first.asIntList(), planned->asIntList(),
        storedInterfaces(d.GetChange("interfaces").first.asList()));
    if (!change) return fail(change.error());
    for (const auto& address : change->detach) {
      logf("[DEBUG] Detaching from external network");
      if (auto r = m.detachExternalNetwork(address); !r) return r;
    }
    for (int64_t networkID : change->attach) {
      logf("[DEBUG] Attaching to external network");
      if (auto r = m.attachExternalNetwork(networkID); !r) return r;
    }
    return {};
  }
  logf("[DEBUG] Detaching from all external networks");
  auto nics = m.externalNICs();
  if (!nics) return fail(nics.error());
  for (const auto& nic : rows((*nics)->Result)) {
    if (!nic.IPAddress || nic.IPAddress->empty()) continue;
    auto address = parseAddressOrCIDR(*nic.IPAddress);
    if (!address) return fail(address.error());
    if (auto r = m.detachExternalNetwork(formatIP(*address)); !r) return r;
  }
  return {};
}

Result<void> updateBootDisk(const Machine& m, const ResourceData& d, const std::string& location) {
  auto bootDiskID = m.bootDiskID();
  if (!bootDiskID) return fail(bootDiskID.error());
  logf("[DEBUG] Updating machine boot disk");
  if (int64_t iops = d.Get("iops").asInt(); d.HasChange("iops") && iops > 0) {
    if (auto r = m.setBootDiskIOPS(*bootDiskID, iops, location); !r) return r;
  }
  if (int64_t size = d.Get("disk_size").asInt(); d.HasChange("disk_size") && size > 0) {
    if (auto r = m.resizeBootDisk(*bootDiskID, size, location); !r) return r;
  }
  return {};
}

// What an update's external-network step does to the machine's interfaces, as far as the plan
// can tell. The platform keeps the machine's NICs in its own order (which an API call sets by
// MAC address): a detach takes one NIC out and leaves the others where they are, an attach adds
// one at the end. So the interfaces that stay keep their prior values and order, and each attach
// appends an entry known only after the apply, its address included. The whole list is unknown
// when the planned networks are not known yet, when the networks are left out (every external
// NIC the platform lists then goes, and the state does not tell those attached outside this
// configuration from the private interfaces), or when the plan cannot tell which interface an
// address is.
struct NetworkPlan {
  bool acts = false;                    // an attach or detach is made, or may be
  std::optional<ValueList> interfaces;  // the interfaces after the apply, when known in part
};

NetworkPlan planNetworks(const sdk::schema::ResourceDiff& diff) {
  if (!diff.HasChange("external_networks")) return {};
  auto [prior, planned] = diff.GetChange("external_networks");
  auto raw = diff.GetRawChange("external_networks").second;
  if (!raw.isWhollyKnown() || raw.isNull()) return {true, std::nullopt};
  const ValueList stored = diff.GetRawChange("interfaces").first.asList();  // as stored, nulls too
  auto held = storedInterfaces(stored);
  auto change = reconcileExternalNetworks(prior.asIntList(), planned.asIntList(), held);
  if (!change) return {true, std::nullopt};  // the apply reports the address it cannot read
  if (change->attach.empty() && change->detach.empty()) return {};
  auto kept = interfacesKept(held, *change);
  if (!kept) return {true, std::nullopt};
  ValueList after;
  for (size_t i : *kept) after.push_back(stored[i]);
  after.insert(after.end(), change->attach.size(), Value::unknown(sdk::schema::Type::dynamic()));
  return {true, std::move(after)};
}

// An update changes more than the attributes it is asked to: the machine's last update time
// whenever it acts on the machine or its boot disk, its interfaces when external networks come
// or go, its disks when the boot disk grows. Those are planned as known after the apply, or as
// far as they are known, not as their prior values, so that the apply's result matches its plan.
Result<void> planMachineUpdate(sdk::schema::ResourceDiff& diff) {
  if (diff.Id().empty()) return {};
  auto changedToPositive = [&](const char* key) {
    return diff.HasChange(key) && diff.Get(key).asInt() > 0;
  };
  NetworkPlan networks = planNetworks(diff);
  bool grows = changedToPositive("disk_size");
  bool touched = networks.acts || grows || changedToPositive("iops");
  for (const char* key : {"name", "description", "memory", "vcpus"})
    touched = touched || diff.HasChange(key);
  touched = touched || (diff.HasChange("disk_id") && !takesUnreportedValue(diff, "disk_id"));
  if (networks.interfaces) {
    if (auto r = diff.SetNew("interfaces", *networks.interfaces); !r) return r;
  } else if (networks.acts) {
    if (auto r = diff.SetNewComputed("interfaces"); !r) return r;
  }
  if (grows) {
    if (auto r = diff.SetNewComputed("disks"); !r) return r;
  }
  if (touched) return diff.SetNewComputed("update_time");
  return {};
}

// What an import cannot learn from the read, which keeps these as configured: the external
// networks from the machine's external NICs (in the platform's order, as the create attached
// them), the private address and whether it is the cloudspace's default gateway, and the boot
// disk's IOPS limit. A machine that is not there is left to the read to report.
Result<void> fillImport(const Calls& calls, ResourceData& d) {
  auto found = Machine::of(calls, d);
  if (!found) return fail(found.error());
  const Machine& m = *found;
  auto vm = m.info();
  if (!vm) return isNotFound(vm.error()) ? Result<void>{} : fail(vm.error());
  auto nics = m.externalNICs();
  if (!nics) return fail(nics.error());
  ValueList networks;
  for (const auto& nic : rows((*nics)->Result)) {
    if (nic.NetworkID) networks.push_back(Value(*nic.NetworkID));
  }
  if (!networks.empty()) {
    if (auto r = d.Set("external_networks", networks); !r) return r;
  }
  std::string address = privateAddress(**vm, **nics);
  if (!address.empty()) {
    if (auto r = d.Set("private_ip", address); !r) return r;
  }
  auto gateway = m.defaultGateway();
  if (!gateway) return fail(gateway.error());
  if (auto r =
          d.Set("act_as_default_gateway", !address.empty() && bareAddress(*gateway) == address);
      !r)
    return r;
  for (const auto& disk : rows((*vm)->Disks)) {
    if (disk.DiskType != "BOOT") continue;
    auto cs = m.cloudspace();
    if (!cs) return fail(cs.error());
    auto iops = m.diskIOPS(disk.DiskID, (*cs)->Location);
    if (!iops) return fail(iops.error());
    if (*iops < 1) break;
    auto whole = truncateToInt(*iops, "iops");
    if (!whole) return fail(whole.error());
    return d.Set("iops", *whole);
  }
  return {};
}

// The importer's form of it.
Result<void> fillImportedMachine(const Context& ctx, ResourceData& d, const std::any& meta) {
  return withCalls(fillImport)(ctx, d, meta);
}

}  // namespace

Result<Answer<models::VirtualMachines>> listMachines(const Calls& calls,
                                                     const std::string& customerID,
                                                     const std::string& cloudspaceID) {
  cust::ListCloudspaceVirtualMachinesParams p;
  p.CustomerID = customerID;
  p.CloudspaceID = cloudspaceID;
  return calls.call(p);
}

Result<void> waitForVMDeletion(const Calls& calls, const std::string& customerID,
                               const std::string& cloudspaceID, int64_t vmID) {
  cust::ListCloudspaceVirtualMachinesParams p;
  p.CustomerID = customerID;
  p.CloudspaceID = cloudspaceID;
  p.ExcludeInternal = false;
  p.ExcludeVdiVms = false;
  p.IncludeConnected = true;
  auto gone = poll(calls.ctx, kVMDeletionPause, kVMDeletionPolls,
                   fmt::format("waiting for machine {} to be deleted", vmID), [&] {
                     auto listed = calls.call(p, kVMListTimeout);
                     if (!listed) return false;
                     for (const models::VmsModel& vm : rows((*listed)->Result)) {
                       if (vm.VMID == vmID) return false;
                     }
                     return true;
                   });
  if (!gone) return fail(gone.error());
  if (!*gone) return fail(fmt::format("VM {} did not delete within timeout", vmID));
  return {};
}

std::string privateAddress(const models::VMInfoModel& vm, const models::ExternalNicStructs& nics) {
  std::set<int64_t> external;
  for (const auto& nic : rows(nics.Result)) {
    if (nic.NetworkID) external.insert(*nic.NetworkID);
  }
  for (const auto& iface : rows(vm.NetworkInterfaces)) {
    if (!external.count(iface.NetworkID)) return std::string(bareAddress(iface.IPAddress));
  }
  return "";
}

Result<ExternalNetworkChange> reconcileExternalNetworks(
    const std::vector<int64_t>& prior, const std::vector<int64_t>& planned,
    const std::vector<StoredInterface>& interfaces) {
  std::map<int64_t, std::vector<std::string>> held;  // distinct addresses per network, in order
  for (const auto& iface : interfaces) {
    if (iface.ipAddress.empty()) continue;
    auto parsed = parseAddressOrCIDR(iface.ipAddress);
    if (!parsed) return fail(parsed.error());
    auto& addresses = held[iface.networkID];
    std::string address = formatIP(*parsed);
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
      addresses.push_back(address);
  }
  std::map<int64_t, std::pair<size_t, size_t>> counts;  // network -> (prior, planned)
  for (int64_t id : prior) ++counts[id].first;
  for (int64_t id : planned) ++counts[id].second;

  ExternalNetworkChange change;
  for (const auto& [id, c] : counts) {
    auto [before, after] = c;
    if (after > before) change.attach.insert(change.attach.end(), after - before, id);
    if (after < before) {
      const auto& addresses = held[id];
      for (size_t i = after; i < addresses.size(); ++i) change.detach.push_back(addresses[i]);
    }
  }
  return change;
}

std::optional<std::vector<size_t>> interfacesKept(const std::vector<StoredInterface>& interfaces,
                                                  const ExternalNetworkChange& change) {
  std::vector<std::string> addresses;  // bare; "" where none can be read, which no detach names
  for (const auto& iface : interfaces) {
    std::string bare;
    if (auto parsed = parseAddressOrCIDR(iface.ipAddress)) bare = formatIP(*parsed);
    addresses.push_back(std::move(bare));
  }
  std::vector<bool> goes(interfaces.size(), false);
  for (const auto& address : change.detach) {
    auto n = std::count(addresses.begin(), addresses.end(), address);
    if (n != 1) return std::nullopt;
    goes[std::find(addresses.begin(), addresses.end(), address) - addresses.begin()] = true;
  }
  std::vector<size_t> kept;
  for (size_t i = 0; i < interfaces.size(); ++i) {
    if (!goes[i]) kept.push_back(i);
  }
  return kept;
}

// The refresh's read is also its existence check: a machine the platform answers 404 for is
// dropped from the state, so Terraform plans it anew; any other failure keeps it.
Result<void> resourceDrelmMachineRead(const Calls& calls, ResourceData& d) {
  auto m = Machine::of(calls, d);
  if (!m) return fail(m.error());
  auto vm = m->info();
  if (!vm) {
    if (!isNotFound(vm.error())) return fail(vm.error());
    logf("[DEBUG] machine not found error");
    d.SetId("");
    return {};
  }
  return setMachineState(d, *vm);
}

Result<void> resourceDrelmMachineCreate(const Calls& calls, ResourceData& d) {
  auto created = createMachine(calls, d);
  if (!created) return fail(created.error());
  auto vmID = createdID("machine", *created);
  if (!vmID) return fail(vmID.error());
  logf("[DEBUG] New machine ID: {}", *vmID);
  d.SetId(fmt::format("{}", *vmID));
  logf("[DEBUG] Resource machine ID: {}", d.Id());
  if (auto stopped = stopAfterCreate(calls.ctx, fmt::format("machine {}", *vmID)); !stopped)
    return stopped;

  // The machine exists from here on: every failure below leaves its id in place.
  auto found = Machine::of(calls, d);
  if (!found) return fail(found.error());
  const Machine& m = *found;
  auto cs = m.cloudspace();
  if (!cs) return fail(cs.error());
  if (int64_t iops = d.Get("iops").asInt(); iops > 0) {
    auto bootDiskID = m.bootDiskID();
    if (!bootDiskID) return fail(bootDiskID.error());
    if (auto r = m.setBootDiskIOPS(*bootDiskID, iops, (*cs)->Location); !r) return r;
  }
  if (auto networks = d.GetOkExists("external_networks")) {
    for (int64_t networkID : networks->asIntList()) {
      if (auto r = m.attachExternalNetwork(networkID); !r) return r;
    }
  }
  if (d.Get("act_as_default_gateway").asBool()) {
    if (auto r = m.actAsDefaultGateway(false); !r) return r;
  }
  if (auto rescue = d.GetOkExists("disk_id")) {
    if (auto r = m.restartFromRescueDisk(rescue->asInt()); !r) return r;
  }
  return resourceDrelmMachineRead(calls, d);
}

Result<void> resourceDrelmMachineUpdate(const Calls& calls, ResourceData& d) {
  auto found = Machine::of(calls, d);
  if (!found) return fail(found.error());
  const Machine& m = *found;
  auto cs = m.cloudspace();
  if (!cs) return fail(cs.error());

  if (d.HasChange("name")) {
    auto p = m.params<cust::RenameVirtualMachineParams>();
    p.Name = d.Get("name").asString();
    if (auto r = m.call(p); !r) return fail(r.error());
  }
  if (d.HasChange("description")) {
    auto p = m.params<cust::UpdateVirtualMachineDescriptionParams>();
    p.Description = d.Get("description").asString();
    if (auto r = m.call(p); !r) return fail(r.error());
  }
  if (d.HasChanges({"memory", "vcpus"})) {
    auto p = m.params<cust::ResizeVirtualMachineParams>();
    p.Memory = d.Get("memory").asInt();
    p.Vcpus = d.Get("vcpus").asInt();
    if (auto r = m.call(p); !r) return fail(r.error());
  }
  if (d.HasChanges({"iops", "disk_size"})) {
    if (auto r = updateBootDisk(m, d, (*cs)->Location); !r) return r;
  }
  if (d.HasChange("external_networks")) {
    if (auto r = reconcileMachineNetworks(m, d); !r) return r;
  }
  if (d.HasChange("act_as_default_gateway")) {
    auto r = d.Get("act_as_default_gateway").asBool() ? m.actAsDefaultGateway(true)
                                                      : m.restoreDefaultGateway();
    if (!r) return r;
  }
  // No answer tells which disk an imported machine booted from: the first apply after the import
  // only records the configured one instead of restarting the machine on it.
  bool recordsRescueDisk = isMarkedImported(d) && d.GetRawChange("disk_id").first.isNull();
  if (d.HasChange("disk_id") && !recordsRescueDisk) {
    auto rescue = d.GetOkExists("disk_id");
    if (auto r = m.restartFromRescueDisk(rescue ? rescue->asInt() : 0); !r) return r;
  }
  return resourceDrelmMachineRead(calls, d);
}

Result<void> resourceDrelmMachineDelete(const Calls& calls, ResourceData& d) {
  auto found = Machine::of(calls, d);
  if (!found) return fail(found.error());
  const Machine& m = *found;
  auto p = m.params<cust::DeleteVirtualMachineParams>();
  p.Permanently = true;
  if (auto r = m.call(p); !r) {
    if (!isNotFound(r.error())) return fail(r.error());
  } else if (auto wait = waitForVMDeletion(m, m.customerID, m.cloudspaceID, m.vmID); !wait) {
    return wait;
  }
  d.SetId("");
  return {};
}

Resource resourceDrelmMachine() {
  Resource definition{
      .Schema =
          {
              {"customer_id", immutable(2, Schema{.Type = TypeString, .Required = true})},
              {"cloudspace_id", immutable(1, Schema{.Type = TypeString, .Required = true})},
              {"name", {.Type = TypeString, .Required = true}},
              {"description", {.Type = TypeString, .Required = true}},
              {"disk_size", {.Type = TypeInt, .Optional = true, .Computed = true}},
              {"vcpus", {.Type = TypeInt, .Required = true}},
              {"memory", {.Type = TypeInt, .Required = true}},
              {"image_id",
               immutable(3, Schema{.Type = TypeInt, .Optional = true, .Computed = true})},
              {"cdrom_id", immutable(4, Schema{.Type = TypeInt, .Optional = true})},
              {"os_type", {.Type = TypeString, .Optional = true}},
              // The platform chooses both when the configuration does not: an import reads them
              // back, and a configuration without them keeps what it read.
              {"private_ip",
               immutable(5, Schema{.Type = TypeString, .Optional = true, .Computed = true})},
              {"iops", {.Type = TypeInt, .Optional = true, .Computed = true}},
              {"vm_id", computed(TypeInt)},
              {"status", computed(TypeString)},
              {"update_time", computed(TypeInt)},
              {"hostname", computed(TypeString)},
              {"creation_time", computed(TypeFloat)},
              {"impact_alert_hook", computed(TypeString)},
              {"os_image", computed(TypeString)},
              {"locked", computed(TypeBool)},
              {"data_disks", {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
              {"external_networks",
               {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
              {"disk_id", {.Type = TypeInt, .Optional = true}},
              {"disks", machineDisksSchema()},
              {"accounts", machineAccountsSchema()},
              {"act_as_default_gateway", {.Type = TypeBool, .Optional = true, .Default = false}},
              {"interfaces", machineInterfacesSchema()},
              {"userdata", {.Type = TypeString, .Optional = true}},
          },
      .Importer = newCompositeImporter(kImportFormat, fillImportedMachine),
      .CustomizeDiff =
          checkedOnCreate(checkConfiguredImageChoice, immutableAttributesGuard(planMachineUpdate)),
      .ValidateRawResourceConfig = checkedAtValidation(checkConfiguredImageChoice),
  };
  return withCalls({resourceDrelmMachineCreate, resourceDrelmMachineRead,
                    resourceDrelmMachineUpdate, resourceDrelmMachineDelete},
                   std::move(definition));
}

}  // namespace drelm
