// The cloudspaces data source: every cloudspace of the customer under `entities`, in the
// platform's order.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/cloudspaces.h"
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

Result<void> dataSourceDrelmCloudSpacesRead(const Calls& calls, ResourceData& d) {
  cust::ListCloudspacesParams p;
  p.CustomerID = d.Get("customer_id").asString();
  return datasource::readEntities(calls, d, p, cloudspaceRecord);
}

}  // namespace

Resource dataSourceDrelmCloudSpaces() {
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
      .Read = withCalls(dataSourceDrelmCloudSpacesRead),
  };
}

}  // namespace drelm
