// The objectspace bucket resource: one named bucket of an objectspace and its limit.
#include <fmt/format.h>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "drelm/state.h"
#include "sdk/core/log.h"
#include "swagger/generated/client/customers/buckets_service.h"
#include "swagger/generated/client/customers/create_bucket_parameters.h"
#include "swagger/generated/client/customers/create_bucket_responses.h"
#include "swagger/generated/client/customers/delete_bucket_parameters.h"
#include "swagger/generated/client/customers/delete_bucket_responses.h"
#include "swagger/generated/client/customers/get_bucket_parameters.h"
#include "swagger/generated/client/customers/get_bucket_responses.h"
#include "swagger/generated/client/customers/set_bucket_limit_parameters.h"
#include "swagger/generated/client/customers/set_bucket_limit_responses.h"
#include "swagger/generated/models/get_bucket_model.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"objectspace_bucket",
                         {{componentAttribute, "customer_id", TypeString},
                          {componentAttribute, "objectspace_id", TypeString},
                          {componentID, "name", TypeString}}});

// The calls about one bucket: every one addresses it by customer, objectspace and bucket name.
struct Bucket {
  const Context& ctx;  // the callback's: every call ends with it
  const drelmClient& client;
  std::string customerID;
  std::string objectspaceID;
  std::string bucketID;

  // The bucket of an existing resource, named by its ID.
  static Result<Bucket> of(const Context& ctx, const std::any& meta, const ResourceData& d) {
    if (d.Id().empty()) return fail("bucket name is empty");
    return named(ctx, meta, d, d.Id());
  }

  static Result<Bucket> named(const Context& ctx, const std::any& meta, const ResourceData& d,
                              std::string bucketID) {
    auto client = requireClient(meta);
    if (!client) return fail(client.error());
    return Bucket{ctx, **client, d.Get("customer_id").asString(),
                  d.Get("objectspace_id").asString(), std::move(bucketID)};
  }

  template <class P>
  P params() const {
    auto p = boundParams<P>(ctx, client);
    p.CustomerID = customerID;
    p.ObjectspaceID = objectspaceID;
    p.BucketID = bucketID;
    return p;
  }

  const cust::Group& api() const { return client.c.Customers; }

  Result<models::GetBucketModel> get() const {
    auto r =
        checked(ctx, "getBucket",
                api().Buckets->GetBucket(params<cust::GetBucketParams>(), client.getAuthInfo()));
    if (!r) return fail(r.error());
    if (!(*r)->Payload) return models::GetBucketModel{};
    return *(*r)->Payload;
  }
};

}  // namespace

// The refresh's read is also its existence check, so a refresh costs one lookup.
Result<void> resourceDrelmObjectspaceBucketRead(const Context& ctx, ResourceData& d,
                                                const std::any& meta) {
  auto b = Bucket::of(ctx, meta, d);
  if (!b) return fail(b.error());
  auto m = b->get();
  if (!m) {
    // Only a definite "gone" drops the bucket; any other failure keeps it in state.
    if (!isNotFound(m.error())) return fail(m.error());
    sdk::core::logf("objectspace bucket not found error");
    d.SetId("");
    return {};
  }
  return setAll(d, {{"customer_id", d.Get("customer_id")},
                    {"objectspace_id", d.Get("objectspace_id")},
                    {"name", d.Id()},
                    {"limit", m->Limit},
                    {"deleted", m->Deleted}});
}

Result<void> resourceDrelmObjectspaceBucketCreate(const Context& ctx, ResourceData& d,
                                                  const std::any& meta) {
  std::string name = d.Get("name").asString();
  // The create call and each look after a lost answer run to their ends whatever Stop says;
  // a Stop ends only the pauses between the looks.
  Context createCtx = createContext(ctx);
  auto b = Bucket::named(createCtx, meta, d, name);
  if (!b) return fail(b.error());
  auto p = b->params<cust::CreateBucketParams>();
  p.Limit = d.Get("limit").asInt();  // sent also when 0
  std::string what = fmt::format("bucket {}", name);
  ImportHint hint{kImportFormat, {b->customerID, b->objectspaceID}};
  auto before =
      existsBefore(d, name, [&] { return resourceDrelmObjectspaceBucketRead(ctx, d, meta); });
  if (!before) return fail(before.error());
  if (auto r = checked(createCtx, "createBucket",
                       b->api().Buckets->CreateBucket(p, b->client.getAuthInfo()));
      !r) {
    auto settled = settleNamedCreate(ctx, what, hint, r.error(), *before, d, name, [&] {
      return resourceDrelmObjectspaceBucketRead(createCtx, d, meta);
    });
    if (!settled) return settled;
    return stopAfterCreate(ctx, what);
  }
  auto id = createdID("objectspace bucket", name);
  if (!id) return fail(id.error());
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(ctx, what); !stopped) return stopped;
  return resourceDrelmObjectspaceBucketRead(ctx, d, meta);
}

Result<void> resourceDrelmObjectspaceBucketUpdate(const Context& ctx, ResourceData& d,
                                                  const std::any& meta) {
  auto b = Bucket::of(ctx, meta, d);
  if (!b) return fail(b.error());
  if (d.HasChange("limit")) {
    auto p = b->params<cust::SetBucketLimitParams>();
    p.Limit = d.GetChange("limit").second.asInt();
    if (auto r = checked(ctx, "setBucketLimit",
                         b->api().Buckets->SetBucketLimit(p, b->client.getAuthInfo()));
        !r)
      return fail(r.error());
  }
  return resourceDrelmObjectspaceBucketRead(ctx, d, meta);
}

Result<void> resourceDrelmObjectspaceBucketDelete(const Context& ctx, ResourceData& d,
                                                  const std::any& meta) {
  auto b = Bucket::of(ctx, meta, d);
  if (!b) return fail(b.error());
  auto p = b->params<cust::DeleteBucketParams>();
  p.Permanently = true;
  if (auto r =
          checked(ctx, "deleteBucket", b->api().Buckets->DeleteBucket(p, b->client.getAuthInfo()));
      !r && !isNotFound(r.error())) {
    return fail(r.error());
  }
  return {};
}

Resource resourceDrelmObjectspaceBucket() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"objectspace_id", {.Type = TypeString, .Required = true}},
              {"name", {.Type = TypeString, .Required = true}},
              {"limit", {.Type = TypeInt, .Required = true}},
              {"deleted", {.Type = TypeBool, .Computed = true}},
          },
      .Create = resourceDrelmObjectspaceBucketCreate,
      .Read = resourceDrelmObjectspaceBucketRead,
      .Update = resourceDrelmObjectspaceBucketUpdate,
      .Delete = resourceDrelmObjectspaceBucketDelete,
      .Importer = newCompositeImporter(kImportFormat),
      .CustomizeDiff = immutableAttributesGuard({"objectspace_id", "customer_id", "name"}),
  };
}

}  // namespace drelm
