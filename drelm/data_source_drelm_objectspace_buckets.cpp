// The objectspace-buckets data source: every bucket of an objectspace, deleted ones included,
// in the platform's order.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/buckets_service.h"
#include "swagger/generated/client/customers/list_buckets_parameters.h"
#include "swagger/generated/client/customers/list_buckets_responses.h"
#include "swagger/generated/models/buckets.h"
#include "swagger/generated/models/list_buckets_model.h"

namespace drelm {

namespace {

ValueMap bucketRecord(const models::ListBucketsModel& b) {
  return {{"name", b.BucketName}, {"deleted", b.Deleted}, {"limit", b.Limit}};
}

Result<void> dataSourceDrelmObjectSpaceBucketsRead(const Context& ctx, ResourceData& d,
                                                   const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string customerID = d.Get("customer_id").asString();

  auto p = datasource::params<cust::ListBucketsParams>(ctx, client);
  p.CustomerID = customerID;
  p.ObjectspaceID = d.Get("objectspace_id").asString();
  p.IncludeDeleted = true;
  auto answer =
      checked(ctx, "listBuckets", client.c.Customers.Buckets->ListBuckets(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());

  ReadBudget budget("listBuckets", **answer);
  auto entities =
      datasource::entities(budget, ownedPayloadOrEmpty((*answer)->Payload)->Result, bucketRecord);
  if (!entities) return fail(entities.error());
  if (auto r = d.Set("entities", *entities); !r) return r;
  d.SetId(customerID);
  return {};
}

}  // namespace

Resource dataSourceDrelmObjectSpaceBuckets() {
  using datasource::computed;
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
      .Read = dataSourceDrelmObjectSpaceBucketsRead,
  };
}

}  // namespace drelm
