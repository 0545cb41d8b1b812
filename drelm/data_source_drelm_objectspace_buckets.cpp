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

Result<void> dataSourceDrelmObjectSpaceBucketsRead(const Calls& calls, ResourceData& d) {
  cust::ListBucketsParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.ObjectspaceID = d.Get("objectspace_id").asString();
  p.IncludeDeleted = true;
  return datasource::readEntities(calls, d, p, bucketRecord);
}

}  // namespace

Resource dataSourceDrelmObjectSpaceBuckets() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"objectspace_id", {.Type = TypeString, .Required = true}},
              {"entities", datasource::computedList({
                               {"name", computed(TypeString)},
                               {"deleted", computed(TypeBool)},
                               {"limit", computed(TypeInt)},
                           })},
          },
      .Read = withCalls(dataSourceDrelmObjectSpaceBucketsRead),
  };
}

}  // namespace drelm
