// The port-forwarding data source: the port forward of a cloudspace that forwards a given local
// port of a given machine.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/list_portforwards_parameters.h"
#include "swagger/generated/client/customers/list_portforwards_responses.h"
#include "swagger/generated/client/customers/portforwards_service.h"
#include "swagger/generated/models/port_forwards.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_port_forward_port_forward.h"

namespace drelm {

namespace {

using PortForward = models::TessmarStructsDrelmDataclassesPortForwardPortForward;

Result<void> dataSourceDrelmPortForwardingRead(const Context& ctx, ResourceData& d,
                                               const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  int64_t vmID = d.Get("vm_id").asInt();
  int64_t localPort = d.Get("local_port").asInt();

  auto p = datasource::params<cust::ListPortforwardsParams>(ctx, client);
  p.CustomerID = d.Get("customer_id").asString();
  p.CloudspaceID = d.Get("cloudspace_id").asString();
  auto answer = checked(ctx, "listPortforwards",
                        client.c.Customers.Portforwards->ListPortforwards(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());

  // The last match wins, and the state takes every value from that one row: a public port of an
  // earlier match never stays beside the identifier of a later one.
  const PortForward* match = nullptr;
  auto list = ownedPayloadOrEmpty((*answer)->Payload);
  datasource::forEachRow(list->Result, [&](const PortForward& row) {
    if (!row.LocalPort || !row.PortforwardID) return;
    if (*row.LocalPort == localPort && row.VMID == vmID) match = &row;
  });
  if (!match)
    return fail(
        fmt::format("cannot find port forward for VM {} with local port {}", vmID, localPort));

  d.SetId(*match->PortforwardID);
  auto stored = setAll(d, {
                              {"portforward_id", *match->PortforwardID},
                              {"protocol", datasource::text(match->Protocol)},
                              {"public_ip", datasource::text(match->PublicIP)},
                          });
  if (stored && match->PublicPort) stored = d.Set("public_port", *match->PublicPort);
  return stored;
}

}  // namespace

Resource dataSourceDrelmPortForwarding() {
  using datasource::computed;
  return Resource{
      .Schema =
          {
              {"vm_id", {.Type = TypeInt, .Required = true}},
              {"cloudspace_id", {.Type = TypeString, .Required = true}},
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"portforward_id", computed(TypeString)},
              {"protocol", computed(TypeString)},
              {"local_port", {.Type = TypeInt, .Required = true}},
              {"public_port", computed(TypeInt)},
              {"public_ip", computed(TypeString)},
          },
      .Read = dataSourceDrelmPortForwardingRead,
  };
}

}  // namespace drelm
