// The external-networks data source: every external network of a customer's location, in the
// platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/external_networks.h"
#include "swagger/generated/models/external_networks.h"
#include "swagger/generated/models/external_networks_model.h"

namespace drelm {

Resource dataSourceDrelmExternalNetworks() {
  using Params = cust::ListExternalNetworksParams;
  return datasource::listingDataSource(
      datasource::externalNetworkRecord<models::ExternalNetworksModel>,
      datasource::externalNetworkSchema(),
      datasource::Listing<Params>{.scope = {{"location", &Params::Location}}});
}

}  // namespace drelm
