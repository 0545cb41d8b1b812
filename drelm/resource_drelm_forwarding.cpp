// The port-forwarding resource: traffic to a public port of a cloudspace forwarded to a local
// port of a machine or of a nested cloudspace. Never changed in place: a new setting replaces it.
#include <fmt/format.h>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/cloudspace_support.h"
#include "drelm/config_checks.h"
#include "drelm/create_outcome.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "drelm/state.h"
#include "sdk/core/format.h"
#include "swagger/generated/client/customers/cloudspaces.h"
#include "swagger/generated/client/customers/portforwards.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/port_forwards.h"
#include "swagger/generated/models/portforward_id.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_port_forward_port_forward.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat = declareImportFormat(
    {"port_forwarding",
     {attributePart("customer_id"), attributePart("cloudspace_id"), idPart("portforward_id")}});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<cust::GetPortforwardParams>("port_forwarding");
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("port_forwarding", LostCreate::look);

// A record addressing the port forward by its attribute portforward_id (not the resource ID).
template <class P>
P forwardParams(const ResourceData& d) {
  auto p = cloudspaceParams<P>(d);
  p.PortforwardID = d.Get("portforward_id").asString();
  return p;
}

// The configured public address, else the cloudspace's external address.
Result<std::string> publicAddress(const Calls& calls, const ResourceData& d,
                                  const std::string& customerID, const std::string& cloudspaceID) {
  if (auto ip = d.Get("public_ip").asString(); !ip.empty()) return ip;
  auto r = calls.call(cloudspaceParams<cust::GetCloudspaceInfoParams>(customerID, cloudspaceID));
  if (!r)
    return fail(sdk::core::Error::wrap("failed to get cloudspace info for public_ip", r.error()));
  std::string external = (*r)->ExternalNetworkIP;
  if (external.empty())
    return fail("public_ip is required and could not be auto-resolved from cloudspace");
  return external;
}

// The cloudspace's port forwards that carry what the create sends: public address, port and
// protocol (the platform holds one forward for those), local port and machine or nested
// cloudspace: what a create whose answer was lost may have made.
Result<std::vector<Candidate>> forwardCandidates(const Calls& calls,
                                                 const cust::CreatePortforwardParams& asked) {
  auto r = calls.call(
      cloudspaceParams<cust::ListPortforwardsParams>(asked.CustomerID, asked.CloudspaceID));
  if (!r) return fail(r.error());
  std::vector<Candidate> ids;
  for (const auto& pf : rows((*r)->Result)) {
    if (pf.PortforwardID && pf.PublicIP == asked.PublicIP && pf.PublicPort == asked.PublicPort &&
        pf.Protocol == asked.Protocol && pf.LocalPort == asked.LocalPort &&
        (!asked.VMID || pf.VMID == *asked.VMID) &&
        (!asked.NestedCsID || pf.NestedCloudspaceID == *asked.NestedCsID)) {
      ids.push_back({*pf.PortforwardID});
    }
  }
  return ids;
}

// The refresh's read is also its existence check: a port forward answered 404 is dropped from
// the state; any other failure keeps it.
Result<void> resourceDrelmPortForwardingRead(const Calls& calls, ResourceData& d) {
  auto answer = calls.call(forwardParams<cust::GetPortforwardParams>(d));
  if (!answer) return dropWhenGone(answer.error(), d);
  const auto& pf = **answer;
  if (!pf.PortforwardID || !pf.Protocol || !pf.LocalPort || !pf.PublicPort) {
    return fail("portforward response is missing required fields");
  }
  d.SetId(*pf.PortforwardID);
  if (auto stored = setAll(d, {{"protocol", *pf.Protocol},
                               {"local_port", *pf.LocalPort},
                               {"public_port", *pf.PublicPort}});
      !stored) {
    return stored;
  }
  if (pf.PublicIP) {
    if (auto stored = d.Set("public_ip", *pf.PublicIP); !stored) return stored;
  }
  if (pf.VMID != 0) {
    if (auto stored = d.Set("vm_id", pf.VMID); !stored) return stored;
  }
  return {};
}

Result<void> resourceDrelmPortForwardingCreate(const Calls& calls, ResourceData& d) {
  auto p = cloudspaceParams<cust::CreatePortforwardParams>(d);
  p.LocalPort = d.Get("local_port").asInt();
  p.Protocol = d.Get("protocol").asString();
  p.PublicPort = d.Get("public_port").asInt();

  auto ip = publicAddress(calls, d, p.CustomerID, p.CloudspaceID);
  if (!ip) return fail(ip.error());
  p.PublicIP = *ip;

  auto vm = d.GetOkExists("vm_id");
  auto nested = d.GetOkExists("nested_cs_id");
  if (!vm && !nested) {
    return fail(neitherSetMessage("vm_id", "nested_cs_id"));
  }
  if (vm) {
    p.VMID = vm->asInt();
  } else {
    p.NestedCsID = nested->asString();
  }

  // The create call and each look after a lost answer run to their ends whatever Stop says;
  // a Stop ends only the pauses between the looks.
  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  auto r = creating.call(p);
  if (!r) {
    std::string customerID = p.CustomerID, cloudspaceID = p.CloudspaceID;
    return fail(settleCreate(
        calls.ctx,
        fmt::format("port forward {} {}:{}", p.Protocol, p.PublicIP.value_or(""), p.PublicPort),
        ImportHint{kImportFormat, {customerID, cloudspaceID}}, r.error(),
        [&] { return forwardCandidates(creating, p); }));
  }
  auto id = createdID("port forward", (*r)->PortforwardID_);
  if (!id) return fail(id.error());
  // Texts into text attributes: neither store can fail, and nothing may come between the
  // create and SetId below.
  (void)d.Set("portforward_id", *id);
  (void)d.Set("public_ip", *ip);
  // The port forward exists from here on: a failing read must not orphan it.
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(calls.ctx, fmt::format("port forward {}", *id)); !stopped)
    return stopped;
  return resourceDrelmPortForwardingRead(calls, d);
}

Result<void> resourceDrelmPortForwardingDelete(const Calls& calls, ResourceData& d) {
  return deleted(calls.call(forwardParams<cust::DeletePortforwardParams>(d)));
}

Schema replacing(sdk::schema::ValueType t) {
  return Schema{.Type = t, .Required = true, .ForceNew = true};
}

// The read never sets the nested cloudspace a forward leads to; an import that left it out
// would plan a new forward for the configuration that made this one.
Result<void> fillNestedCloudspace(const Calls& calls, ResourceData& d) {
  auto pf = calls.call(forwardParams<cust::GetPortforwardParams>(d));
  if (!pf) return isNotFound(pf.error()) ? Result<void>{} : fail(pf.error());
  if ((*pf)->NestedCloudspaceID.empty()) return {};
  return d.Set("nested_cs_id", (*pf)->NestedCloudspaceID);
}

Result<void> fillImportedForward(const Context& ctx, ResourceData& d, const std::any& meta) {
  return withCalls(fillNestedCloudspace)(ctx, d, meta);
}

}  // namespace

Resource resourceDrelmPortForwarding() {
  ConfigCheck leadsSomewhere = eitherConfigured("vm_id", "nested_cs_id");
  Resource definition{
      .Schema =
          {
              {"vm_id",
               {.Type = TypeInt,
                .Optional = true,
                .ForceNew = true,
                .ConflictsWith = {"nested_cs_id"}}},
              {"cloudspace_id", immutable(1, replacing(TypeString))},
              {"customer_id", immutable(2, replacing(TypeString))},
              {"protocol", replacing(TypeString)},
              {"local_port", replacing(TypeInt)},
              {"public_port", replacing(TypeInt)},
              {"public_ip",
               {.Type = TypeString, .Optional = true, .Computed = true, .ForceNew = true}},
              {"nested_cs_id",
               {.Type = TypeString,
                .Optional = true,
                .ForceNew = true,
                .ConflictsWith = {"vm_id"}}},
              {"portforward_id", {.Type = TypeString, .Computed = true}},
          },
      .Importer = newCompositeImporter(kImportFormat, fillImportedForward),
      .CustomizeDiff = checkedOnCreate(leadsSomewhere, immutableAttributesGuard()),
      .ValidateRawResourceConfig = checkedAtValidation(leadsSomewhere),
  };
  return withCalls({resourceDrelmPortForwardingCreate, resourceDrelmPortForwardingRead, nullptr,
                    resourceDrelmPortForwardingDelete},
                   std::move(definition));
}

}  // namespace drelm
