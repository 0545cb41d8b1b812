// The cloudspace data source: one cloudspace of the customer, found by its ID or its exact name,
// with its network settings, state and quotas.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/cloudspaces.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/cloudspace_info_model_resource_limits.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"

namespace drelm {

namespace {

ValueMap limitsRecord(const models::CloudspaceInfoModelResourceLimits& limits) {
  return {{"memory_quota", limits.MemoryQuota},
          {"vdisk_space_quota", limits.VdiskSpaceQuota},
          {"public_ip_quota", limits.PublicIPQuota},
          {"vcpu_quota", limits.VcpuQuota},
          {"external_network_quota", limits.ExternalNetworkQuota}};
}

Result<void> dataSourceDrelmCloudSpaceRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();

  auto lookup = datasource::customerLookup("name", "cloudspace_id", "cloudspace", customerID);
  auto cloudspaceID = datasource::findByIDOrName<std::string>(d, lookup, [&] {
    cust::ListCloudspacesParams list;
    list.CustomerID = customerID;
    return datasource::listedCandidates(calls, list, &models::CloudspacesModel::Name,
                                        &models::CloudspacesModel::CloudspaceID);
  });
  if (!cloudspaceID) return fail(cloudspaceID.error());

  cust::GetCloudspaceInfoParams p;
  p.CustomerID = customerID;
  p.CloudspaceID = *cloudspaceID;
  auto info = calls.call(p);
  if (!info) return fail(info.error());
  const models::CloudspaceInfoModel& cs = **info;

  // An answer without quotas still gives the one record the attribute promises, of zeros.
  if (auto r = d.Set("resource_limits", datasource::oneRecord(cs.ResourceLimits, limitsRecord)); !r)
    return r;
  return datasource::store(d, *cloudspaceID,
                           {
                               {"cloudspace_id", *cloudspaceID},
                               {"cloudspace_mode", cs.CloudspaceMode},
                               {"creation_time", cs.CreationTime},
                               {"external_network_ip", cs.ExternalNetworkIP},
                               {"name", cs.Name},
                               {"location", cs.Location},
                               {"private_network", cs.PrivateNetwork},
                               {"router_type", cs.RouterType},
                               {"status", cs.Status},
                               {"update_time", cs.UpdateTime},
                           });
}

}  // namespace

Resource dataSourceDrelmCloudSpace() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"cloudspace_id",
               {.Type = TypeString, .Optional = true, .Computed = true, .ConflictsWith = {"name"}}},
              {"status", computed(TypeString)},
              {"external_network_ip", computed(TypeString)},
              {"location", computed(TypeString)},
              {"private_network", computed(TypeString)},
              {"name",
               {.Type = TypeString,
                .Optional = true,
                .Computed = true,
                .ConflictsWith = {"cloudspace_id"}}},
              {"update_time", computed(TypeInt)},
              {"creation_time", computed(TypeFloat)},
              {"router_type", computed(TypeString)},
              {"cloudspace_mode", computed(TypeString)},
              {"resource_limits", datasource::computedList({
                                      {"memory_quota", computed(TypeFloat)},
                                      {"vdisk_space_quota", computed(TypeInt)},
                                      {"public_ip_quota", computed(TypeInt)},
                                      {"vcpu_quota", computed(TypeInt)},
                                      {"external_network_quota", computed(TypeInt)},
                                  })},
          },
      .Read = withCalls(dataSourceDrelmCloudSpaceRead),
  };
}

}  // namespace drelm
