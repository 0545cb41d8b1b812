// The objectspaces data source: every objectspace of the customer with its connected
// cloudspaces, in the platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/objectspaces.h"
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

Result<void> dataSourceDrelmObjectSpacesRead(const Calls& calls, ResourceData& d) {
  cust::ListObjectspacesParams p;
  p.CustomerID = d.Get("customer_id").asString();
  return datasource::readEntities(calls, d, p, objectspaceRecord);
}

}  // namespace

Resource dataSourceDrelmObjectSpaces() {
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
      .Read = withCalls(dataSourceDrelmObjectSpacesRead),
  };
}

}  // namespace drelm
