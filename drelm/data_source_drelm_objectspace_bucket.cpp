// The objectspace-bucket data source: one bucket of an objectspace, read by its name.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/buckets.h"
#include "swagger/generated/models/get_bucket_model.h"

namespace drelm {

namespace {

Result<void> dataSourceDrelmObjectSpaceBucketRead(const Calls& calls, ResourceData& d) {
  std::string name = d.Get("name").asString();

  // The bucket's name is its identifier in the platform's path.
  cust::GetBucketParams p;
  p.BucketID = name;
  p.CustomerID = d.Get("customer_id").asString();
  p.ObjectspaceID = d.Get("objectspace_id").asString();
  auto bucket = calls.call(p);
  if (!bucket) return fail(bucket.error());

  return datasource::store(d, name, {{"limit", (*bucket)->Limit}, {"deleted", (*bucket)->Deleted}});
}

}  // namespace

Resource dataSourceDrelmObjectSpaceBucket() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"objectspace_id", {.Type = TypeString, .Required = true}},
              {"name", {.Type = TypeString, .Required = true}},
              {"limit", computed(TypeInt)},
              {"deleted", computed(TypeBool)},
          },
      .Read = withCalls(dataSourceDrelmObjectSpaceBucketRead),
  };
}

}  // namespace drelm
