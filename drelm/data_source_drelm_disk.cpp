// The disk data source: one disk of a location, read by its ID.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/disks.h"
#include "swagger/generated/models/disk_model.h"
#include "swagger/generated/models/disk_model_iotune.h"

namespace drelm {

namespace {

// The IOPS limit is a float on the platform; the attribute keeps its whole part.
ValueMap iotuneRecord(const models::DiskModelIotune& iotune) { return {{"iops", iotune.Iops}}; }

// Makes a single call, with no listing and no lookup by name, since customer, location and disk ID
// are all required. A failed call returns its error before any attribute is written.
Result<void> dataSourceDrelmDiskRead(const Calls& calls, ResourceData& d) {
  cust::GetDiskInfoParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.Location = d.Get("location").asString();
  p.DiskID = d.Get("disk_id").asInt();
  auto info = calls.call(p);
  if (!info) return fail(info.error());
  // The first dereference opens the Result, the second the model it points to. `disk` refers into
  // `info`, which must outlive the store.
  const models::DiskModel& disk = **info;

  // The resource ID is the decimal text of the number the platform answered with, so disk 42 gets
  // the ID "42", while `disk_id` keeps it as an integer. `customer_id` and `location` are not
  // written and stay as configured.
  return datasource::store(d, std::to_string(disk.DiskID),
                           {
                               {"status", disk.Status},
                               {"disk_size", disk.DiskSize},
                               {"disk_name", disk.DiskName},
                               {"description", disk.Description},
                               {"exposed", disk.Exposed},
                               {"disk_id", disk.DiskID},
                               {"disk_type", disk.DiskType},
                               {"order", disk.Order},
                               {"port", disk.Port},
                               {"iotune", datasource::oneRecord(disk.Iotune, iotuneRecord)},
                           });
}

}  // namespace

// `disk_id` is both an input of the request and an attribute the read writes back. `order` may be
// configured but does not take part in finding the disk: the read never looks at it before storing
// the answer's value.
Resource dataSourceDrelmDisk() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"location", {.Type = TypeString, .Required = true}},
              {"status", computed(TypeString)},
              {"disk_size", computed(TypeInt)},
              {"disk_name", computed(TypeString)},
              {"description", computed(TypeString)},
              {"exposed", computed(TypeBool)},
              {"disk_id", {.Type = TypeInt, .Required = true}},
              {"disk_type", computed(TypeString)},
              // Accepted in the configuration and replaced by the platform's value.
              {"order", {.Type = TypeString, .Optional = true}},
              {"port", computed(TypeInt)},
              {"iotune", datasource::computedList({{"iops", computed(TypeInt)}})},
          },
      .Read = withCalls(dataSourceDrelmDiskRead),
  };
}

}  // namespace drelm
