// The cloudspace data source: one cloudspace of the customer, found by its ID or its exact name,
// with its network settings, state and quotas.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/cloudspaces.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/cloudspace_info_model_resource_limits.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"

namespace drelm {

namespace {

// Found by either key, the read storing the other.
constexpr datasource::ByIDOrName kGiven{.idKey = "cloudspace_id",
                                        .idType = TypeString,
                                        .nameKey = "name",
                                        .what = "cloudspace",
                                        .storesOther = true};

// The keys must match the nested `resource_limits` schema below, where `memory_quota` is the one
// float and the other four are whole numbers. A quota added here needs its schema entry too.
ValueMap limitsRecord(const models::CloudspaceInfoModelResourceLimits& limits) {
  return {{"memory_quota", limits.MemoryQuota},
          {"vdisk_space_quota", limits.VdiskSpaceQuota},
          {"public_ip_quota", limits.PublicIPQuota},
          {"vcpu_quota", limits.VcpuQuota},
          {"external_network_quota", limits.ExternalNetworkQuota}};
}

// Resolves the configured ID or name to one cloudspace, then stores the shared cloudspace
// attributes together with those that only the detailed answer carries. Nothing is stored when the
// lookup or the call fails.
Result<void> dataSourceDrelmCloudSpaceRead(const Calls& calls, ResourceData& d) {
  // The two listing members serve a lookup by name: a row's Name is compared and its CloudspaceID
  // is the result. The last argument names the request field that takes the ID for the detailed
  // read.
  auto found = datasource::customerObject<cust::ListCloudspacesParams>(
      calls, d, kGiven, &models::CloudspacesModel::Name, &models::CloudspacesModel::CloudspaceID,
      &cust::GetCloudspaceInfoParams::CloudspaceID);
  if (!found) return fail(found.error());
  // A reference into the answer `found` holds, so `found` has to stay in scope until the store
  // below is done.
  const models::CloudspaceInfoModel& cs = *found->answer;

  // `found->id` serves both as the resource ID and as `cloudspace_id`, so the two agree whichever
  // key the configuration gave.
  return datasource::store(
      d, found->id,
      overlaid(datasource::cloudspaceRecord(cs),
               {
                   {"cloudspace_id", found->id},
                   {"private_network", cs.PrivateNetwork},
                   // An answer without quotas still gives the one record the attribute
                   // promises, of zeros.
                   {"resource_limits", datasource::oneRecord(cs.ResourceLimits, limitsRecord)},
               }));
}

}  // namespace

// The base schema and its record function are shared with the cloudspaces listing, so a key
// changed there changes both data sources. The lookup keys come from `kGiven`, which keeps the
// schema and the read on the same pair of names.
Resource dataSourceDrelmCloudSpace() {
  return Resource{
      .Schema = overlaid(datasource::cloudspaceSchema(), kGiven.schema(),
                         {
                             {"customer_id", {.Type = TypeString, .Required = true}},
                             {"private_network", computed(TypeString)},
                             {"resource_limits", computedList({
                                                     {"memory_quota", computed(TypeFloat)},
                                                     {"vdisk_space_quota", computed(TypeInt)},
                                                     {"public_ip_quota", computed(TypeInt)},
                                                     {"vcpu_quota", computed(TypeInt)},
                                                     {"external_network_quota", computed(TypeInt)},
                                                 })},
                         }),
      .Read = withCalls(dataSourceDrelmCloudSpaceRead),
  };
}

}  // namespace drelm
