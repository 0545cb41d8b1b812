// The cloudspace data source: one cloudspace of the customer, found by its ID or its exact name,
// with its network settings, state and quotas.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/cloudspaces_service.h"
#include "swagger/generated/client/customers/get_cloudspace_info_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_info_responses.h"
#include "swagger/generated/client/customers/list_cloudspaces_parameters.h"
#include "swagger/generated/client/customers/list_cloudspaces_responses.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/cloudspace_info_model_resource_limits.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"

namespace drelm {

namespace {

// Every cloudspace of the customer as (name, cloudspace ID), for the name lookup.
Result<datasource::Candidates<std::string>> cloudspaceCandidates(const Context& ctx,
                                                                 const drelmClient& c,
                                                                 const std::string& customerID) {
  auto p = datasource::params<cust::ListCloudspacesParams>(ctx, c);
  p.CustomerID = customerID;
  auto answer = checked(ctx, "listCloudspaces",
                        c.c.Customers.Cloudspaces->ListCloudspaces(p, c.getAuthInfo()));
  if (!answer) return fail(answer.error());
  datasource::Candidates<std::string> out;
  datasource::forEachRow(
      ownedPayloadOrEmpty((*answer)->Payload)->Result,
      [&](const models::CloudspacesModel& cs) { out.emplace_back(cs.Name, cs.CloudspaceID); });
  return out;
}

ValueMap limitsRecord(const models::CloudspaceInfoModelResourceLimits& limits) {
  return {{"memory_quota", limits.MemoryQuota},
          {"vdisk_space_quota", limits.VdiskSpaceQuota},
          {"public_ip_quota", limits.PublicIPQuota},
          {"vcpu_quota", limits.VcpuQuota},
          {"external_network_quota", limits.ExternalNetworkQuota}};
}

Result<void> dataSourceDrelmCloudSpaceRead(const Context& ctx, ResourceData& d,
                                           const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string customerID = d.Get("customer_id").asString();

  auto lookup = datasource::customerLookup("name", "cloudspace_id", "cloudspace", customerID);
  auto cloudspaceID = datasource::findByIDOrName<std::string>(
      d, lookup, [&] { return cloudspaceCandidates(ctx, client, customerID); });
  if (!cloudspaceID) return fail(cloudspaceID.error());

  auto p = datasource::params<cust::GetCloudspaceInfoParams>(ctx, client);
  p.CustomerID = customerID;
  p.CloudspaceID = *cloudspaceID;
  auto answer = checked(ctx, "getCloudspaceInfo",
                        client.c.Customers.Cloudspaces->GetCloudspaceInfo(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());
  auto info = ownedPayloadOrEmpty((*answer)->Payload);
  const models::CloudspaceInfoModel& cs = *info;

  // An answer without quotas still gives the one record the attribute promises, of zeros.
  if (auto r = d.Set("resource_limits", datasource::oneRecord(cs.ResourceLimits, limitsRecord)); !r)
    return r;
  if (auto r = setAll(d,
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
      !r) {
    return r;
  }
  d.SetId(*cloudspaceID);
  return {};
}

}  // namespace

Resource dataSourceDrelmCloudSpace() {
  using datasource::computed;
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
      .Read = dataSourceDrelmCloudSpaceRead,
  };
}

}  // namespace drelm
