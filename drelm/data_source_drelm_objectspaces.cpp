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

Resource dataSourceDrelmObjectSpaces() {
  return datasource::listingDataSource<cust::ListObjectspacesParams>(
      datasource::objectspaceRecord<models::GetObjectspaceListModel>,
      overlaid(datasource::objectspaceSchema(),
               {
                   {"objectspace_id", {.Type = TypeString, .Optional = true}},
                   {"objectspace_name", {.Type = TypeString, .Optional = true}},
               }));
}

}  // namespace drelm
