// The port-forwarding data source: the port forward of a cloudspace that forwards a given local
// port of a given machine.
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/portforwards.h"
#include "swagger/generated/models/port_forwards.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_port_forward_port_forward.h"

namespace drelm {

namespace {

using PortForward = models::TessmarStructsDrelmDataclassesPortForwardPortForward;

Result<void> dataSourceDrelmPortForwardingRead(const Calls& calls, ResourceData& d) {
  int64_t vmID = d.Get("vm_id").asInt();
  int64_t localPort = d.Get("local_port").asInt();

  cust::ListPortforwardsParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.CloudspaceID = d.Get("cloudspace_id").asString();
  auto listing = calls.call(p);
  if (!listing) return fail(listing.error());

  // The last match wins, and the state takes every value from that one row: a public port of an
  // earlier match never stays beside the identifier of a later one.
  const PortForward* match = nullptr;
  for (const PortForward& row : rows((*listing)->Result)) {
    if (row.LocalPort && row.PortforwardID && *row.LocalPort == localPort && row.VMID == vmID)
      match = &row;
  }
  if (!match)
    return fail(
        fmt::format("cannot find port forward for VM {} with local port {}", vmID, localPort));

  auto stored = datasource::store(d, *match->PortforwardID,
                                  {
                                      {"portforward_id", *match->PortforwardID},
                                      {"protocol", datasource::text(match->Protocol)},
                                      {"public_ip", datasource::text(match->PublicIP)},
                                  });
  if (stored && match->PublicPort) stored = d.Set("public_port", *match->PublicPort);
  return stored;
}

}  // namespace

Resource dataSourceDrelmPortForwarding() {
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
      .Read = withCalls(dataSourceDrelmPortForwardingRead),
  };
}

}  // namespace drelm
