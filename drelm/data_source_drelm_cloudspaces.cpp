// The cloudspaces data source: every cloudspace of the customer under `entities`, in the
// platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/cloudspaces.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"

namespace drelm {

Resource dataSourceDrelmCloudSpaces() {
  // The record's name is declared required, which asks nothing of a configuration: the list as
  // a whole is computed.
  return datasource::listingDataSource<cust::ListCloudspacesParams>(
      datasource::cloudspaceRecord<models::CloudspacesModel>,
      overlaid(datasource::cloudspaceSchema(), {{"name", {.Type = TypeString, .Required = true}}}));
}

}  // namespace drelm
