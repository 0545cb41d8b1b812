// The anti-affinity group resource: a named group of a cloudspace whose member machines the
// platform places apart. Only its spread changes in place.
#include <fmt/format.h>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/cloudspace_support.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/antiaffinity_service.h"
#include "swagger/generated/client/customers/delete_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/delete_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/update_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/update_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/models/get_cloudspace_anti_affinity_group_model.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"antiaffinity",
                         {{componentAttribute, "customer_id", TypeString},
                          {componentAttribute, "cloudspace_id", TypeString},
                          {componentID, "group_id", TypeString}}});

// A record addressing the group by the record's attributes (never by the resource ID).
template <class P>
P groupParams(const Context& ctx, const drelmClient& c, const ResourceData& d) {
  auto p = cloudspaceParams<P>(ctx, c, d.Get("customer_id").asString(),
                               d.Get("cloudspace_id").asString());
  p.GroupID = d.Get("group_id").asString();
  return p;
}

Result<void> resourceDrelmAntiAffinityRead(const Context& ctx, ResourceData& d,
                                           const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto r = checked(
      ctx, "getCloudspaceAntiAffinityGroup",
      c.c.Customers.Antiaffinity->GetCloudspaceAntiAffinityGroup(
          groupParams<cust::GetCloudspaceAntiAffinityGroupParams>(ctx, c, d), c.getAuthInfo()));
  if (!r) {
    if (isNotFound(r.error())) {
      d.SetId("");
      return {};
    }
    return fail(r.error());
  }
  if (auto stored = d.Set("spread", payloadOrEmpty((*r)->Payload).Spread); !stored) return stored;
  d.SetId(d.Get("group_id").asString());
  return {};
}

Result<void> resourceDrelmAntiAffinityCreate(const Context& ctx, ResourceData& d,
                                             const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  // The create call and each look after a lost answer run to their ends whatever Stop says;
  // a Stop ends only the pauses between the looks.
  Context createCtx = createContext(ctx);
  auto p = groupParams<cust::AddCloudspaceAntiAffinityGroupParams>(createCtx, c, d);
  p.Spread = d.Get("spread").asInt();
  std::string what = fmt::format("anti-affinity group {}", p.GroupID);
  ImportHint hint{kImportFormat, {p.CustomerID, p.CloudspaceID}};
  auto before =
      existsBefore(d, p.GroupID, [&] { return resourceDrelmAntiAffinityRead(ctx, d, meta); });
  if (!before) return fail(before.error());
  if (auto r =
          checked(createCtx, "addCloudspaceAntiAffinityGroup",
                  c.c.Customers.Antiaffinity->AddCloudspaceAntiAffinityGroup(p, c.getAuthInfo()));
      !r) {
    auto settled = settleNamedCreate(ctx, what, hint, r.error(), *before, d, p.GroupID, [&] {
      return resourceDrelmAntiAffinityRead(createCtx, d, meta);
    });
    if (!settled) return settled;
    return stopAfterCreate(ctx, what);
  }
  auto id = createdID("anti-affinity group", p.GroupID);
  if (!id) return fail(id.error());
  // The group exists from here on: a failing read must not orphan it.
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(ctx, what); !stopped) return stopped;
  return resourceDrelmAntiAffinityRead(ctx, d, meta);
}

Result<void> resourceDrelmAntiAffinityUpdate(const Context& ctx, ResourceData& d,
                                             const std::any& meta) {
  if (!d.HasChange("spread")) return resourceDrelmAntiAffinityRead(ctx, d, meta);
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto p = groupParams<cust::UpdateCloudspaceAntiAffinityGroupParams>(ctx, c, d);
  p.Spread = d.Get("spread").asInt();
  if (auto r = checked(
          ctx, "updateCloudspaceAntiAffinityGroup",
          c.c.Customers.Antiaffinity->UpdateCloudspaceAntiAffinityGroup(p, c.getAuthInfo()));
      !r)
    return fail(r.error());
  return {};
}

Result<void> resourceDrelmAntiAffinityDelete(const Context& ctx, ResourceData& d,
                                             const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto r = checked(
      ctx, "deleteCloudspaceAntiAffinityGroup",
      c.c.Customers.Antiaffinity->DeleteCloudspaceAntiAffinityGroup(
          groupParams<cust::DeleteCloudspaceAntiAffinityGroupParams>(ctx, c, d), c.getAuthInfo()));
  if (!r && !isNotFound(r.error())) return fail(r.error());
  return {};
}

}  // namespace

Resource resourceDrelmAntiAffinity() {
  return Resource{
      .Schema =
          {
              {"cloudspace_id", {.Type = TypeString, .Required = true}},
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"group_id", {.Type = TypeString, .Required = true}},
              {"spread", {.Type = TypeInt, .Required = true}},
          },
      .Create = resourceDrelmAntiAffinityCreate,
      .Read = resourceDrelmAntiAffinityRead,
      .Update = resourceDrelmAntiAffinityUpdate,
      .Delete = resourceDrelmAntiAffinityDelete,
      .Importer = newCompositeImporter(kImportFormat),
      .CustomizeDiff = immutableAttributesGuard({"cloudspace_id", "customer_id", "group_id"}),
  };
}

}  // namespace drelm
