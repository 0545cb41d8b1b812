// The objectspace-buckets data source: every bucket of an objectspace, deleted ones included,
// in the platform's order.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/buckets.h"
#include "swagger/generated/models/buckets.h"
#include "swagger/generated/models/list_buckets_model.h"

namespace drelm {

namespace {

ValueMap bucketRecord(const models::ListBucketsModel& b) {
  return {{"name", b.BucketName}, {"deleted", b.Deleted}, {"limit", b.Limit}};
}

}  // namespace

Resource dataSourceDrelmObjectSpaceBuckets() {
  using Params = cust::ListBucketsParams;
  return datasource::listingDataSource(
      bucketRecord,
      {
          {"name", computed(TypeString)},
          {"deleted", computed(TypeBool)},
          {"limit", computed(TypeInt)},
      },
      datasource::Listing<Params>{.scope = {{"objectspace_id", &Params::ObjectspaceID}},
                                  .params = Params().WithIncludeDeleted(true)});
}

}  // namespace drelm
