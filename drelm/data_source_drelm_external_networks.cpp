// The external-networks data source: every external network of a customer's location, in the
// platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/external_networks.h"
#include "swagger/generated/models/external_networks.h"
#include "swagger/generated/models/external_networks_model.h"

namespace drelm {

namespace {

Result<void> dataSourceDrelmExternalNetworksRead(const Calls& calls, ResourceData& d) {
  cust::ListExternalNetworksParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.Location = d.Get("location").asString();
  return datasource::readEntities(calls, d, p,
                                  datasource::externalNetworkRecord<models::ExternalNetworksModel>);
}

}  // namespace

Resource dataSourceDrelmExternalNetworks() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"location", {.Type = TypeString, .Required = true}},
              {"entities", datasource::computedList(datasource::externalNetworkSchema())},
          },
      .Read = withCalls(dataSourceDrelmExternalNetworksRead),
  };
}

}  // namespace drelm
