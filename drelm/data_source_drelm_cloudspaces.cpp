// The cloudspaces data source: every cloudspace of the customer under `entities`, in the
// platform's order.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/cloudspaces_service.h"
#include "swagger/generated/client/customers/list_cloudspaces_parameters.h"
#include "swagger/generated/client/customers/list_cloudspaces_responses.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"

namespace drelm {

namespace {

ValueMap cloudspaceRecord(const models::CloudspacesModel& cs) {
  return {{"cloudspace_id", cs.CloudspaceID}, {"cloudspace_mode", cs.CloudspaceMode},
          {"creation_time", cs.CreationTime}, {"external_network_ip", cs.ExternalNetworkIP},
          {"location", cs.Location},          {"name", cs.Name},
          {"router_type", cs.RouterType},     {"status", cs.Status},
          {"update_time", cs.UpdateTime}};
}

Result<void> dataSourceDrelmCloudSpacesRead(const Context& ctx, ResourceData& d,
                                            const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string customerID = d.Get("customer_id").asString();

  auto p = datasource::params<cust::ListCloudspacesParams>(ctx, client);
  p.CustomerID = customerID;
  auto answer = checked(ctx, "listCloudspaces",
                        client.c.Customers.Cloudspaces->ListCloudspaces(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());

  ReadBudget budget("listCloudspaces", **answer);
  auto entities = datasource::entities(budget, ownedPayloadOrEmpty((*answer)->Payload)->Result,
                                       cloudspaceRecord);
  if (!entities) return fail(entities.error());
  if (auto r = d.Set("entities", *entities); !r) return r;
  d.SetId(customerID);
  return {};
}

}  // namespace

Resource dataSourceDrelmCloudSpaces() {
  using datasource::computed;
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              // The record's name is declared required, which asks nothing of a configuration:
              // the list as a whole is computed.
              {"entities", datasource::computedList({
                               {"cloudspace_id", computed(TypeString)},
                               {"cloudspace_mode", computed(TypeString)},
                               {"creation_time", computed(TypeFloat)},
                               {"external_network_ip", computed(TypeString)},
                               {"location", computed(TypeString)},
                               {"name", {.Type = TypeString, .Required = true}},
                               {"router_type", computed(TypeString)},
                               {"status", computed(TypeString)},
                               {"update_time", computed(TypeInt)},
                           })},
          },
      .Read = dataSourceDrelmCloudSpacesRead,
  };
}

}  // namespace drelm
