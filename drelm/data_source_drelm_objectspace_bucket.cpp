// The objectspace-bucket data source: one bucket of an objectspace, read by its name.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/buckets_service.h"
#include "swagger/generated/client/customers/get_bucket_parameters.h"
#include "swagger/generated/client/customers/get_bucket_responses.h"
#include "swagger/generated/models/get_bucket_model.h"

namespace drelm {

namespace {

Result<void> dataSourceDrelmObjectSpaceBucketRead(const Context& ctx, ResourceData& d,
                                                  const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string name = d.Get("name").asString();

  // The bucket's name is its identifier in the platform's path.
  auto p = datasource::params<cust::GetBucketParams>(ctx, client);
  p.BucketID = name;
  p.CustomerID = d.Get("customer_id").asString();
  p.ObjectspaceID = d.Get("objectspace_id").asString();
  auto answer =
      checked(ctx, "getBucket", client.c.Customers.Buckets->GetBucket(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());
  auto bucket = ownedPayloadOrEmpty((*answer)->Payload);

  if (auto stored = setAll(d, {{"limit", bucket->Limit}, {"deleted", bucket->Deleted}}); !stored) {
    return stored;
  }
  d.SetId(name);
  return {};
}

}  // namespace

Resource dataSourceDrelmObjectSpaceBucket() {
  using datasource::computed;
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"objectspace_id", {.Type = TypeString, .Required = true}},
              {"name", {.Type = TypeString, .Required = true}},
              {"limit", computed(TypeInt)},
              {"deleted", computed(TypeBool)},
          },
      .Read = dataSourceDrelmObjectSpaceBucketRead,
  };
}

}  // namespace drelm
