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
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "swagger/generated/client/customers/antiaffinity.h"
#include "swagger/generated/models/get_cloudspace_anti_affinity_group_model.h"

namespace drelm {

namespace {

// The order of the parts matters: the create's ImportHint lists its values the same way, customer
// then cloudspace, and the group ID reaches createNamed as an argument of its own.
const ImportFormat& kImportFormat = declareImportFormat(
    {"antiaffinity",
     {attributePart("customer_id"), attributePart("cloudspace_id"), idPart("group_id")}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetCloudspaceAntiAffinityGroupParams>("antiaffinity");
// The configuration chooses the group ID, so it is known before the request, and a group whose
// create answer was lost can be read back by it.
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("antiaffinity", LostCreate::read);

// A record addressing the group by the record's attributes (never by the resource ID).
template <class P>
P groupParams(const ResourceData& d) {
  auto p = cloudspaceParams<P>(d);
  p.GroupID = d.Get("group_id").asString();
  return p;
}

// Takes only the spread from the answer; the other three attributes are the keys of the lookup and
// stay as they are.
Result<void> resourceDrelmAntiAffinityRead(const Calls& calls, ResourceData& d) {
  auto r = calls.call(groupParams<cust::GetCloudspaceAntiAffinityGroupParams>(d));
  if (!r) return dropWhenGone(r.error(), d);
  if (auto stored = d.Set("spread", (*r)->Spread); !stored) return stored;
  // Set last, so a failure to store the spread leaves the resource ID as it was.
  d.SetId(d.Get("group_id").asString());
  return {};
}

Result<void> resourceDrelmAntiAffinityCreate(const Calls& calls, ResourceData& d) {
  auto p = groupParams<cust::AddCloudspaceAntiAffinityGroupParams>(d);
  p.Spread = d.Get("spread").asInt();
  std::string what = fmt::format("anti-affinity group {}", p.GroupID);
  ImportHint hint{kImportFormat, {p.CustomerID, p.CloudspaceID}};
  // The request runs on the Calls that createNamed passes in, not on the outer one, so createNamed
  // decides which context bounds it.
  return createNamed(
      calls, d, "anti-affinity group", what, hint, p.GroupID,
      [&](const Calls& creating) { return creating.call(p); }, resourceDrelmAntiAffinityRead);
}

Result<void> resourceDrelmAntiAffinityUpdate(const Calls& calls, ResourceData& d) {
  // With the spread unchanged there is nothing to send, so this only refreshes the state.
  if (!d.HasChange("spread")) return resourceDrelmAntiAffinityRead(calls, d);
  auto p = groupParams<cust::UpdateCloudspaceAntiAffinityGroupParams>(d);
  p.Spread = d.Get("spread").asInt();
  if (auto r = calls.call(p); !r) return fail(r.error());
  // No read follows: d already holds the spread that was just sent.
  return {};
}

Result<void> resourceDrelmAntiAffinityDelete(const Calls& calls, ResourceData& d) {
  return deleted(calls.call(groupParams<cust::DeleteCloudspaceAntiAffinityGroupParams>(d)));
}

}  // namespace

// The three immutable attributes are those groupParams addresses the group by; with one of them
// changed in place, update and delete would name a different group from the one created.
Resource resourceDrelmAntiAffinity() {
  Resource definition{
      .Schema =
          {
              {"cloudspace_id", immutable(1, Schema{.Type = TypeString, .Required = true})},
              {"customer_id", immutable(2, Schema{.Type = TypeString, .Required = true})},
              {"group_id", immutable(3, Schema{.Type = TypeString, .Required = true})},
              {"spread", {.Type = TypeInt, .Required = true}},
          },
      .Importer = newCompositeImporter(kImportFormat),
      .CustomizeDiff = immutableAttributesGuard(),
  };
  // All four callbacks share one signature, so only their position (create, read, update, delete)
  // tells them apart.
  return withCalls({resourceDrelmAntiAffinityCreate, resourceDrelmAntiAffinityRead,
                    resourceDrelmAntiAffinityUpdate, resourceDrelmAntiAffinityDelete},
                   std::move(definition));
}

}  // namespace drelm
