// The objectspaces data source: every objectspace of the customer with its connected
// cloudspaces, in the platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/list_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_objectspaces_responses.h"
#include "swagger/generated/client/customers/objectspaces_service.h"
#include "swagger/generated/models/get_objectspace_list_model.h"
#include "swagger/generated/models/get_objectspace_list_model_cloudspaces.h"
#include "swagger/generated/models/object_spaces.h"

namespace drelm {

namespace {

ValueMap objectspaceRecord(ReadBudget& budget, const models::GetObjectspaceListModel& os) {
  return {
      {"objectspace_id", os.ObjectspaceID},
      {"objectspace_name", os.ObjectspaceName},
      {"status", os.Status},
      {"location", os.Location},
      {"cloudspaces",
       budget.records(
           os.Cloudspaces,
           datasource::objectspaceCloudspaceRecord<models::GetObjectspaceListModelCloudspaces>)}};
}

Result<void> dataSourceDrelmObjectSpacesRead(const Context& ctx, ResourceData& d,
                                             const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string customerID = d.Get("customer_id").asString();

  auto p = datasource::params<cust::ListObjectspacesParams>(ctx, client);
  p.CustomerID = customerID;
  auto answer = checked(ctx, "listObjectspaces",
                        client.c.Customers.Objectspaces->ListObjectspaces(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());

  ReadBudget budget("listObjectspaces", **answer);
  auto entities = datasource::entities(
      budget, ownedPayloadOrEmpty((*answer)->Payload)->Result,
      [&](const models::GetObjectspaceListModel& os) { return objectspaceRecord(budget, os); });
  if (!entities) return fail(entities.error());
  if (auto r = d.Set("entities", *entities); !r) return r;
  d.SetId(customerID);
  return {};
}

}  // namespace

Resource dataSourceDrelmObjectSpaces() {
  using datasource::computed;
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"entities", datasource::computedList({
                               {"objectspace_id", {.Type = TypeString, .Optional = true}},
                               {"objectspace_name", {.Type = TypeString, .Optional = true}},
                               {"status", computed(TypeString)},
                               {"location", computed(TypeString)},
                               {"cloudspaces", datasource::objectspaceCloudspacesSchema()},
                           })},
          },
      .Read = dataSourceDrelmObjectSpacesRead,
  };
}

}  // namespace drelm
