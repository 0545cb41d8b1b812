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
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_parameters.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_responses.h"
#include "swagger/generated/client/customers/cloudspace_connections_service.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_parameters.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_responses.h"
#include "swagger/generated/client/customers/get_remote_cloudspace_connection_status_parameters.h"
#include "swagger/generated/client/customers/get_remote_cloudspace_connection_status_responses.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"connected_cloudspaces",
                         {{componentAttribute, "customer_id", TypeString},
                          {componentAttribute, "cloudspace_id", TypeString},
                          {componentID, "connected_cloudspace_id", TypeString},
                          {componentAttribute, "local_cloudspace_ip", TypeString},
                          {componentAttribute, "remote_cloudspace_ip", TypeString}}});

// A record naming both sides of the connection, from the record's attributes.
template <class P>
P connectionParams(const Context& ctx, const drelmClient& c, const ResourceData& d) {
  auto p = cloudspaceParams<P>(ctx, c, d.Get("customer_id").asString(),
                               d.Get("cloudspace_id").asString());
  p.ConnectedCloudspaceID = d.Get("connected_cloudspace_id").asString();
  return p;
}

template <class P>
P connectionParamsWithAddresses(const Context& ctx, const drelmClient& c, const ResourceData& d) {
  auto p = connectionParams<P>(ctx, c, d);
  p.LocalCloudspaceIP = d.Get("local_cloudspace_ip").asString();
  p.RemoteCloudspaceIP = d.Get("remote_cloudspace_ip").asString();
  return p;
}

Result<void> resourceDrelmConnectedCloudspacesRead(const Context& ctx, ResourceData& d,
                                                   const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto r = checked(ctx, "getRemoteCloudspaceConnectionStatus",
                   c.c.Customers.CloudspaceConnections->GetRemoteCloudspaceConnectionStatus(
                       connectionParams<cust::GetRemoteCloudspaceConnectionStatusParams>(ctx, c, d),
                       c.getAuthInfo()));
  if (!r) {
    if (isNotFound(r.error())) {
      d.SetId("");
      return {};
    }
    return fail(r.error());
  }
  d.SetId(d.Get("connected_cloudspace_id").asString());
  return {};
}

Result<void> resourceDrelmConnectedCloudspacesCreate(const Context& ctx, ResourceData& d,
                                                     const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  // The create call and each look after a lost answer run to their ends whatever Stop says;
  // a Stop ends only the pauses between the looks.
  Context createCtx = createContext(ctx);
  auto p = connectionParamsWithAddresses<cust::AddRemoteCloudspaceParams>(createCtx, c, d);
  std::string remote = d.Get("connected_cloudspace_id").asString();
  std::string what = fmt::format("connection to cloudspace {}", remote);
  ImportHint hint{kImportFormat,
                  {d.Get("customer_id").asString(), d.Get("cloudspace_id").asString(),
                   p.LocalCloudspaceIP, p.RemoteCloudspaceIP}};
  auto before =
      existsBefore(d, remote, [&] { return resourceDrelmConnectedCloudspacesRead(ctx, d, meta); });
  if (!before) return fail(before.error());
  auto r = checked(createCtx, "addRemoteCloudspace",
                   c.c.Customers.CloudspaceConnections->AddRemoteCloudspace(p, c.getAuthInfo()));
  if (!r) {
    auto settled = settleNamedCreate(ctx, what, hint, r.error(), *before, d, remote, [&] {
      return resourceDrelmConnectedCloudspacesRead(createCtx, d, meta);
    });
    if (!settled) return settled;
    return stopAfterCreate(ctx, what);
  }
  auto id = createdID("cloudspace connection", remote);
  if (!id) return fail(id.error());
  // The connection exists from here on: a failing read must not orphan it.
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(ctx, what); !stopped) return stopped;
  return resourceDrelmConnectedCloudspacesRead(ctx, d, meta);
}

// Never reached with a change: the guard refuses every attribute.
Result<void> resourceDrelmConnectedCloudspacesUpdate(const Context&, ResourceData&,
                                                     const std::any&) {
  return {};
}

Result<void> resourceDrelmConnectedCloudspacesDelete(const Context& ctx, ResourceData& d,
                                                     const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto r = checked(
      ctx, "deleteRemoteCloudspaceConnection",
      c.c.Customers.CloudspaceConnections->DeleteRemoteCloudspaceConnection(
          connectionParamsWithAddresses<cust::DeleteRemoteCloudspaceConnectionParams>(ctx, c, d),
          c.getAuthInfo()));
  // Its documented 404 arrives as a typed answer, not as the API error.
  bool gone = !r && (isNotFound(r.error()) ||
                     r.error().as<cust::DeleteRemoteCloudspaceConnectionNotFound>());
  if (!r && !gone) return fail(r.error());
  return {};
}

}  // namespace

Resource resourceDrelmConnectedCloudspaces() {
  sdk::schema::Schema required{.Type = TypeString, .Required = true};
  return Resource{
      .Schema =
          {
              {"cloudspace_id", required},
              {"customer_id", required},
              {"connected_cloudspace_id", required},
              {"local_cloudspace_ip", required},
              {"remote_cloudspace_ip", required},
          },
      .Create = resourceDrelmConnectedCloudspacesCreate,
      .Read = resourceDrelmConnectedCloudspacesRead,
      .Update = resourceDrelmConnectedCloudspacesUpdate,
      .Delete = resourceDrelmConnectedCloudspacesDelete,
      .Importer = newCompositeImporter(kImportFormat),
      // The two addresses too: an update could not carry them to the platform.
      .CustomizeDiff =
          immutableAttributesGuard({"customer_id", "cloudspace_id", "connected_cloudspace_id",
                                    "local_cloudspace_ip", "remote_cloudspace_ip"}),
  };
}

}  // namespace drelm
