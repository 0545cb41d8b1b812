// The disk resource: one disk of a customer at a location, created for a machine and detached
// from it and deleted for good on destroy.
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
#include "drelm/state.h"
#include "drelm/vm_lock.h"
#include "sdk/core/format.h"
#include "swagger/generated/client/customers/disk_settings.h"
#include "swagger/generated/client/customers/disks.h"
#include "swagger/generated/models/disk_model_iotune.h"
#include "swagger/generated/models/disks_model.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat = declareImportFormat(
    {"disk",
     {attributePart("customer_id"), attributePart("location"), idPart("disk_id", TypeInt)}});
[[maybe_unused]] const ReadOperation& kRead = declareRead<cust::GetDiskInfoParams>("disk");
[[maybe_unused]] const LostCreateWay& kLostCreate = declareLostCreate("disk", LostCreate::look);

constexpr const char* kDestroyed = "DESTROYED";

// A disk attached through a machine's data_disks (one made free, vm_id 0, say) reports that
// machine from then on, so every plan of the configuration that made it meets this refusal; the
// replacement the guard offers for other keys would delete the disk with its data.
constexpr const char* kAttachedDiskAdvice =
    "The platform cannot change this value on an existing object. A disk attached through a "
    "machine's \"data_disks\" reports that machine here: keep it by adding lifecycle { "
    "ignore_changes = [vm_id] } to this resource, never by tainting it, since \"terraform taint "
    "ADDRESS\" then \"terraform apply\" deletes the disk with its data and makes an empty one. "
    "\"terraform apply -replace=ADDRESS\" is refused like this plan.";

// The calls about one existing disk.
struct Disk : Calls {
  std::string customerID;
  std::string location;
  int64_t diskID = 0;

  static Result<Disk> of(const Calls& calls, const ResourceData& d) {
    auto id = parseResourceID(d.Id());
    if (!id) return fail(id.error());
    return Disk{calls, d.Get("customer_id").asString(), d.Get("location").asString(), *id};
  }

  // A parameter record that names this disk.
  template <class P>
  P params() const {
    P p;
    p.CustomerID = customerID;
    p.Location = location;
    p.DiskID = diskID;
    return p;
  }
};

// A disk the platform no longer has: a lookup answered 404, or the disk reported destroyed.
Result<std::optional<models::DiskModel>> lookUp(const Disk& disk) {
  auto info = disk.call(disk.params<cust::GetDiskInfoParams>());
  if (!info) {
    if (isNotFound(info.error())) return std::nullopt;
    return fail(info.error());
  }
  if ((*info)->Status == kDestroyed) return std::nullopt;
  return std::optional<models::DiskModel>(**info);
}

// Holds a machine's lock for as long as it lives.
class MachineLockHold {
 public:
  explicit MachineLockHold(int64_t vmID) : vmID_(vmID) { GetLock(vmID_); }
  ~MachineLockHold() { ReleaseLock(vmID_); }
  MachineLockHold(const MachineLockHold&) = delete;
  MachineLockHold& operator=(const MachineLockHold&) = delete;

 private:
  int64_t vmID_;
};

// The disks of the location that carry what the create sends (name, description, size, type
// and machine), not on their way out: what a create whose answer was lost may have made.
Result<std::vector<Candidate>> diskCandidates(const Calls& calls,
                                              const cust::CreateDiskParams& asked) {
  cust::ListDisksParams p;
  p.CustomerID = asked.CustomerID;
  p.Location = asked.Location;
  auto disks = calls.call(p);
  if (!disks) return fail(disks.error());
  std::vector<Candidate> ids;
  for (const auto& disk : rows((*disks)->Result)) {
    if (disk.DiskName == asked.DiskName && disk.Description == asked.Description &&
        disk.DiskSize == asked.DiskSize &&
        (!asked.DiskType || asked.DiskType->empty() || disk.DiskType == *asked.DiskType) &&
        fmt::format("{}", disk.VMID) == asked.VMID.value_or("0") && !leavingStatus(disk.Status))
      ids.push_back({fmt::format("{}", disk.DiskID)});
  }
  return ids;
}

}  // namespace

// The refresh's read is also its existence check: a disk the platform no longer has (lookUp)
// is dropped from the state; any other failure keeps it.
Result<void> resourceDrelmDiskRead(const Calls& calls, ResourceData& d) {
  auto disk = Disk::of(calls, d);
  if (!disk) return fail(disk.error());
  auto found = lookUp(*disk);
  if (!found) return fail(found.error());
  if (!*found) {
    d.SetId("");
    return {};
  }
  const models::DiskModel& m = **found;
  int64_t iops = 0;
  if (m.Iotune) {
    auto truncated = truncateToInt(m.Iotune->Iops, "iops");
    if (!truncated) return fail(truncated.error());
    iops = *truncated;
  }
  return setAll(d, {{"disk_id", m.DiskID},
                    {"status", m.Status},
                    {"disk_name", m.DiskName},
                    {"description", m.Description},
                    {"size", m.DiskSize},
                    {"type", m.DiskType},
                    {"vm_id", m.VMID},
                    {"iops", iops}});
}

Result<void> resourceDrelmDiskCreate(const Calls& calls, ResourceData& d) {
  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  cust::CreateDiskParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.Description = d.Get("description").asString();
  p.DiskName = d.Get("disk_name").asString();
  p.DiskSize = d.Get("size").asInt();
  p.DiskType = d.Get("type").asString();
  if (int64_t iops = d.Get("iops").asInt(); iops > 0) p.Iops = iops;
  p.Location = d.Get("location").asString();
  p.VMID = fmt::format("{}", d.Get("vm_id").asInt());
  auto created = creating.call(p);
  if (!created) {
    std::string customerID = p.CustomerID, location = p.Location;
    auto err = settleCreate(
        calls.ctx, fmt::format("disk {} in location {}", sdk::core::quote(p.DiskName), p.Location),
        ImportHint{kImportFormat, {customerID, location}}, created.error(),
        [&] { return diskCandidates(creating, p); });
    return fail(fmt::format("cannot create disk: {}", err.text()));
  }
  auto id = createdID("disk", (*created)->DiskID);
  if (!id) return fail(id.error());
  d.SetId(fmt::format("{}", *id));
  if (auto stopped = stopAfterCreate(calls.ctx, fmt::format("disk {}", *id)); !stopped)
    return stopped;
  return resourceDrelmDiskRead(calls, d);
}

Result<void> resourceDrelmDiskUpdate(const Calls& calls, ResourceData& d) {
  auto disk = Disk::of(calls, d);
  if (!disk) return fail(disk.error());
  if (d.HasChange("size")) {
    auto p = disk->params<cust::ResizeDiskParams>();
    p.DiskSize = d.Get("size").asInt();
    if (auto r = disk->call(p); !r) return fail(r.error());
  }
  if (d.HasChange("iops")) {
    auto p = disk->params<cust::SetDiskLimitIOParams>();
    p.Iops = d.Get("iops").asInt();
    if (auto r = disk->call(p); !r) return fail(r.error());
  }
  return resourceDrelmDiskRead(calls, d);
}

Result<void> resourceDrelmDiskDelete(const Calls& calls, ResourceData& d) {
  // Disks of one machine are detached one at a time.
  MachineLockHold hold(d.Get("vm_id").asInt());
  auto disk = Disk::of(calls, d);
  if (!disk) return fail(disk.error());
  auto p = disk->params<cust::DeleteDiskParams>();
  p.Detach = true;
  p.Permanently = true;
  return deleted(disk->call(p));
}

Resource resourceDrelmDisk() {
  Resource definition{
      .Schema =
          {
              {"customer_id", immutable(1, Schema{.Type = TypeString, .Required = true})},
              {"location", immutable(3, Schema{.Type = TypeString, .Required = true})},
              {"vm_id", immutable(2, Schema{.Type = TypeInt, .Required = true})},
              {"disk_name", immutable(4, Schema{.Type = TypeString, .Required = true})},
              {"description", immutable(6, Schema{.Type = TypeString, .Required = true})},
              {"size", {.Type = TypeInt, .Required = true}},
              {"type", immutable(5, Schema{.Type = TypeString, .Required = true})},
              {"iops", {.Type = TypeInt, .Optional = true, .Computed = true}},
              {"disk_id", immutable(7, Schema{.Type = TypeInt, .Computed = true})},
              {"status", immutable(8, Schema{.Type = TypeString, .Computed = true})},
          },
      .Importer = newCompositeImporter(kImportFormat),
      .CustomizeDiff = immutableAttributesGuard({}, {{"vm_id", kAttachedDiskAdvice}}),
  };
  return withCalls({resourceDrelmDiskCreate, resourceDrelmDiskRead, resourceDrelmDiskUpdate,
                    resourceDrelmDiskDelete},
                   std::move(definition));
}

}  // namespace drelm
