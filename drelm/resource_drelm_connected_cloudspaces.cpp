// The connected-cloudspaces resource: one connection between a customer's cloudspace and another
// cloudspace, with an address on each side. The platform offers no way to change a connection,
// so every attribute is refused on change at plan time.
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
#include "swagger/generated/client/customers/cloudspace_connections.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"connected_cloudspaces",
                         {attributePart("customer_id"), attributePart("cloudspace_id"),
                          idPart("connected_cloudspace_id"), attributePart("local_cloudspace_ip"),
                          attributePart("remote_cloudspace_ip")}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetRemoteCloudspaceConnectionStatusParams>("connected_cloudspaces");
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("connected_cloudspaces", LostCreate::read);

// A record naming both sides of the connection, from the record's attributes.
template <class P>
P connectionParams(const ResourceData& d) {
  auto p = cloudspaceParams<P>(d);
  p.ConnectedCloudspaceID = d.Get("connected_cloudspace_id").asString();
  return p;
}

template <class P>
P connectionParamsWithAddresses(const ResourceData& d) {
  auto p = connectionParams<P>(d);
  p.LocalCloudspaceIP = d.Get("local_cloudspace_ip").asString();
  p.RemoteCloudspaceIP = d.Get("remote_cloudspace_ip").asString();
  return p;
}

Result<void> resourceDrelmConnectedCloudspacesRead(const Calls& calls, ResourceData& d) {
  auto r = calls.call(connectionParams<cust::GetRemoteCloudspaceConnectionStatusParams>(d));
  if (!r) return dropWhenGone(r.error(), d);
  d.SetId(d.Get("connected_cloudspace_id").asString());
  return {};
}

Result<void> resourceDrelmConnectedCloudspacesCreate(const Calls& calls, ResourceData& d) {
  auto p = connectionParamsWithAddresses<cust::AddRemoteCloudspaceParams>(d);
  std::string remote = d.Get("connected_cloudspace_id").asString();
  std::string what = fmt::format("connection to cloudspace {}", remote);
  ImportHint hint{kImportFormat,
                  {d.Get("customer_id").asString(), d.Get("cloudspace_id").asString(),
                   p.LocalCloudspaceIP, p.RemoteCloudspaceIP}};
  return createNamed(
      calls, d, "cloudspace connection", what, hint, remote,
      [&](const Calls& creating) { return creating.call(p); },
      resourceDrelmConnectedCloudspacesRead);
}

// Never reached with a change: the guard refuses every attribute.
Result<void> resourceDrelmConnectedCloudspacesUpdate(const Calls&, ResourceData&) { return {}; }

Result<void> resourceDrelmConnectedCloudspacesDelete(const Calls& calls, ResourceData& d) {
  return deleted(
      calls.call(connectionParamsWithAddresses<cust::DeleteRemoteCloudspaceConnectionParams>(d)));
}

}  // namespace

Resource resourceDrelmConnectedCloudspaces() {
  sdk::schema::Schema required{.Type = TypeString, .Required = true};
  Resource definition{
      .Schema =
          {
              {"cloudspace_id", immutable(2, required)},
              {"customer_id", immutable(1, required)},
              {"connected_cloudspace_id", immutable(3, required)},
              {"local_cloudspace_ip", immutable(4, required)},
              {"remote_cloudspace_ip", immutable(5, required)},
          },
      .Importer = newCompositeImporter(kImportFormat),
      // The two addresses too: an update could not carry them to the platform.
      .CustomizeDiff = immutableAttributesGuard(),
  };
  return withCalls(
      {resourceDrelmConnectedCloudspacesCreate, resourceDrelmConnectedCloudspacesRead,
       resourceDrelmConnectedCloudspacesUpdate, resourceDrelmConnectedCloudspacesDelete},
      std::move(definition));
}

}  // namespace drelm
