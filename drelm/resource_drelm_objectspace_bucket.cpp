// The objectspace bucket resource: one named bucket of an objectspace and its limit.
#include <fmt/format.h>

#include <optional>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "drelm/state.h"
#include "sdk/core/log.h"
#include "swagger/generated/client/customers/buckets.h"
#include "swagger/generated/models/get_bucket_model.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat = declareImportFormat(
    {"objectspace_bucket",
     {attributePart("customer_id"), attributePart("objectspace_id"), idPart("name")}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetBucketParams>("objectspace_bucket");
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("objectspace_bucket", LostCreate::read);

// The calls about one bucket: every one addresses it by customer, objectspace and bucket name.
struct Bucket : Calls {
  std::string customerID;
  std::string objectspaceID;
  std::string bucketID;

  // The bucket of an existing resource, named by its ID.
  static Result<Bucket> of(const Calls& calls, const ResourceData& d) {
    if (d.Id().empty()) return fail("bucket name is empty");
    return named(calls, d, d.Id());
  }

  // The bucket of d's objectspace called bucketID, whether it exists or not.
  static Bucket named(const Calls& calls, const ResourceData& d, std::string bucketID) {
    return Bucket{calls, d.Get("customer_id").asString(), d.Get("objectspace_id").asString(),
                  std::move(bucketID)};
  }

  // A parameter record that names this bucket.
  template <class P>
  P params() const {
    P p;
    p.CustomerID = customerID;
    p.ObjectspaceID = objectspaceID;
    p.BucketID = bucketID;
    return p;
  }
};

}  // namespace

// The refresh's read is also its existence check, so a refresh costs one lookup.
Result<void> resourceDrelmObjectspaceBucketRead(const Calls& calls, ResourceData& d) {
  auto b = Bucket::of(calls, d);
  if (!b) return fail(b.error());
  auto m = b->call(b->params<cust::GetBucketParams>());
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
                    {"limit", (*m)->Limit},
                    {"deleted", (*m)->Deleted}});
}

Result<void> resourceDrelmObjectspaceBucketCreate(const Calls& calls, ResourceData& d) {
  std::string name = d.Get("name").asString();
  // The create call and each look after a lost answer run to their ends whatever Stop says;
  // a Stop ends only the pauses between the looks.
  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  const auto b = std::make_optional(Bucket::named(creating, d, name));
  auto p = b->params<cust::CreateBucketParams>();
  p.Limit = d.Get("limit").asInt();  // sent also when 0
  std::string what = fmt::format("bucket {}", name);
  ImportHint hint{kImportFormat, {b->customerID, b->objectspaceID}};
  auto before = existsBefore(d, name, [&] { return resourceDrelmObjectspaceBucketRead(calls, d); });
  if (!before) return fail(before.error());
  if (auto r = b->call(p); !r) {
    auto settled = settleNamedCreate(calls.ctx, what, hint, r.error(), *before, d, name, [&] {
      return resourceDrelmObjectspaceBucketRead(creating, d);
    });
    if (!settled) return settled;
    return stopAfterCreate(calls.ctx, what);
  }
  auto id = createdID("objectspace bucket", name);
  if (!id) return fail(id.error());
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(calls.ctx, what); !stopped) return stopped;
  return resourceDrelmObjectspaceBucketRead(calls, d);
}

Result<void> resourceDrelmObjectspaceBucketUpdate(const Calls& calls, ResourceData& d) {
  auto b = Bucket::of(calls, d);
  if (!b) return fail(b.error());
  if (d.HasChange("limit")) {
    auto p = b->params<cust::SetBucketLimitParams>();
    p.Limit = d.GetChange("limit").second.asInt();
    if (auto r = b->call(p); !r) return fail(r.error());
  }
  return resourceDrelmObjectspaceBucketRead(calls, d);
}

Result<void> resourceDrelmObjectspaceBucketDelete(const Calls& calls, ResourceData& d) {
  auto b = Bucket::of(calls, d);
  if (!b) return fail(b.error());
  auto p = b->params<cust::DeleteBucketParams>();
  p.Permanently = true;
  return deleted(b->call(p));
}

Resource resourceDrelmObjectspaceBucket() {
  Resource definition{
      .Schema =
          {
              {"customer_id", immutable(2, Schema{.Type = TypeString, .Required = true})},
              {"objectspace_id", immutable(1, Schema{.Type = TypeString, .Required = true})},
              {"name", immutable(3, Schema{.Type = TypeString, .Required = true})},
              {"limit", {.Type = TypeInt, .Required = true}},
              {"deleted", {.Type = TypeBool, .Computed = true}},
          },
      .Importer = newCompositeImporter(kImportFormat),
      .CustomizeDiff = immutableAttributesGuard(),
  };
  return withCalls({resourceDrelmObjectspaceBucketCreate, resourceDrelmObjectspaceBucketRead,
                    resourceDrelmObjectspaceBucketUpdate, resourceDrelmObjectspaceBucketDelete},
                   std::move(definition));
}

}  // namespace drelm
