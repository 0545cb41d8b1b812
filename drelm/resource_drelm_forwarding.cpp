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
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "drelm/state.h"
#include "sdk/core/format.h"
#include "swagger/generated/client/customers/cloudspaces_service.h"
#include "swagger/generated/client/customers/create_portforward_parameters.h"
#include "swagger/generated/client/customers/create_portforward_responses.h"
#include "swagger/generated/client/customers/delete_portforward_parameters.h"
#include "swagger/generated/client/customers/delete_portforward_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_info_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_info_responses.h"
#include "swagger/generated/client/customers/get_portforward_parameters.h"
#include "swagger/generated/client/customers/get_portforward_responses.h"
#include "swagger/generated/client/customers/list_portforwards_parameters.h"
#include "swagger/generated/client/customers/list_portforwards_responses.h"
#include "swagger/generated/client/customers/portforwards_service.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/port_forwards.h"
#include "swagger/generated/models/portforward_id.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_port_forward_port_forward.h"

namespace drelm {

namespace {

const ImportFormat& kImportFormat =
    declareImportFormat({"port_forwarding",
                         {{componentAttribute, "customer_id", TypeString},
                          {componentAttribute, "cloudspace_id", TypeString},
                          {componentID, "portforward_id", TypeString}}});

// A record addressing the port forward by its attribute portforward_id (not the resource ID).
template <class P>
P forwardParams(const Context& ctx, const drelmClient& c, const ResourceData& d) {
  auto p = cloudspaceParams<P>(ctx, c, d.Get("customer_id").asString(),
                               d.Get("cloudspace_id").asString());
  p.PortforwardID = d.Get("portforward_id").asString();
  return p;
}

Result<models::TessmarStructsDrelmDataclassesPortForwardPortForward> fetchForward(
    const Context& ctx, const drelmClient& c, const ResourceData& d) {
  auto r = checked(ctx, "getPortforward",
                   c.c.Customers.Portforwards->GetPortforward(
                       forwardParams<cust::GetPortforwardParams>(ctx, c, d), c.getAuthInfo()));
  if (!r) return fail(r.error());
  return payloadOrEmpty((*r)->Payload);
}

// The configured public address, else the cloudspace's external address.
Result<std::string> publicAddress(const Context& ctx, const drelmClient& c, const ResourceData& d,
                                  const std::string& customerID, const std::string& cloudspaceID) {
  if (auto ip = d.Get("public_ip").asString(); !ip.empty()) return ip;
  auto r =
      checked(ctx, "getCloudspaceInfo",
              c.c.Customers.Cloudspaces->GetCloudspaceInfo(
                  cloudspaceParams<cust::GetCloudspaceInfoParams>(ctx, c, customerID, cloudspaceID),
                  c.getAuthInfo()));
  if (!r)
    return fail(sdk::core::Error::wrap("failed to get cloudspace info for public_ip", r.error()));
  std::string external = payloadOrEmpty((*r)->Payload).ExternalNetworkIP;
  if (external.empty())
    return fail("public_ip is required and could not be auto-resolved from cloudspace");
  return external;
}

// The cloudspace's port forwards that carry what the create sends: public address, port and
// protocol (the platform holds one forward for those), local port and machine or nested
// cloudspace: what a create whose answer was lost may have made.
Result<std::vector<Candidate>> forwardCandidates(const Context& ctx, const drelmClient& c,
                                                 const cust::CreatePortforwardParams& asked) {
  auto r = checked(ctx, "listPortforwards",
                   c.c.Customers.Portforwards->ListPortforwards(
                       cloudspaceParams<cust::ListPortforwardsParams>(ctx, c, asked.CustomerID,
                                                                      asked.CloudspaceID),
                       c.getAuthInfo()));
  if (!r) return fail(r.error());
  std::vector<Candidate> ids;
  for (const auto* pf : presentElements(payloadOrEmpty((*r)->Payload).Result)) {
    if (pf->PortforwardID && pf->PublicIP == asked.PublicIP && pf->PublicPort == asked.PublicPort &&
        pf->Protocol == asked.Protocol && pf->LocalPort == asked.LocalPort &&
        (!asked.VMID || pf->VMID == *asked.VMID) &&
        (!asked.NestedCsID || pf->NestedCloudspaceID == *asked.NestedCsID)) {
      ids.push_back({*pf->PortforwardID});
    }
  }
  return ids;
}

// The refresh's read is also its existence check: a port forward answered 404 is dropped from
// the state; any other failure keeps it.
Result<void> resourceDrelmPortForwardingRead(const Context& ctx, ResourceData& d,
                                             const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  auto pf = fetchForward(ctx, **client, d);
  if (!pf) {
    if (isNotFound(pf.error())) {
      d.SetId("");
      return {};
    }
    return fail(pf.error());
  }
  if (!pf->PortforwardID || !pf->Protocol || !pf->LocalPort || !pf->PublicPort) {
    return fail("portforward response is missing required fields");
  }
  d.SetId(*pf->PortforwardID);
  if (auto stored = setAll(d, {{"protocol", *pf->Protocol},
                               {"local_port", *pf->LocalPort},
                               {"public_port", *pf->PublicPort}});
      !stored) {
    return stored;
  }
  if (pf->PublicIP) {
    if (auto stored = d.Set("public_ip", *pf->PublicIP); !stored) return stored;
  }
  if (pf->VMID != 0) {
    if (auto stored = d.Set("vm_id", pf->VMID); !stored) return stored;
  }
  return {};
}

Result<void> resourceDrelmPortForwardingCreate(const Context& ctx, ResourceData& d,
                                               const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto p = cloudspaceParams<cust::CreatePortforwardParams>(ctx, c, d.Get("customer_id").asString(),
                                                           d.Get("cloudspace_id").asString());
  p.LocalPort = d.Get("local_port").asInt();
  p.Protocol = d.Get("protocol").asString();
  p.PublicPort = d.Get("public_port").asInt();

  auto ip = publicAddress(ctx, c, d, p.CustomerID, p.CloudspaceID);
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
  Context createCtx = createContext(ctx);
  bindCall(p, createCtx, c);
  auto r = checked(createCtx, "createPortforward",
                   c.c.Customers.Portforwards->CreatePortforward(p, c.getAuthInfo()));
  if (!r) {
    std::string customerID = p.CustomerID, cloudspaceID = p.CloudspaceID;
    return fail(settleCreate(
        ctx,
        fmt::format("port forward {} {}:{}", p.Protocol, p.PublicIP.value_or(""), p.PublicPort),
        ImportHint{kImportFormat, {customerID, cloudspaceID}}, r.error(),
        [&] { return forwardCandidates(createCtx, c, p); }));
  }
  auto id = createdID("port forward", payloadOrEmpty((*r)->Payload).PortforwardID_);
  if (!id) return fail(id.error());
  // Texts into text attributes: neither store can fail, and nothing may come between the
  // create and SetId below.
  (void)d.Set("portforward_id", *id);
  (void)d.Set("public_ip", *ip);
  // The port forward exists from here on: a failing read must not orphan it.
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(ctx, fmt::format("port forward {}", *id)); !stopped)
    return stopped;
  return resourceDrelmPortForwardingRead(ctx, d, meta);
}

Result<void> resourceDrelmPortForwardingDelete(const Context& ctx, ResourceData& d,
                                               const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  auto r = checked(ctx, "deletePortforward",
                   c.c.Customers.Portforwards->DeletePortforward(
                       forwardParams<cust::DeletePortforwardParams>(ctx, c, d), c.getAuthInfo()));
  if (!r && !isNotFound(r.error())) return fail(r.error());
  return {};
}

Schema replacing(sdk::schema::ValueType t) {
  return Schema{.Type = t, .Required = true, .ForceNew = true};
}

// The read never sets the nested cloudspace a forward leads to; an import that left it out
// would plan a new forward for the configuration that made this one.
Result<void> fillImportedForward(const Context& ctx, ResourceData& d, const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  auto pf = fetchForward(ctx, **client, d);
  if (!pf) return isNotFound(pf.error()) ? Result<void>{} : fail(pf.error());
  if (pf->NestedCloudspaceID.empty()) return {};
  return d.Set("nested_cs_id", pf->NestedCloudspaceID);
}

}  // namespace

Resource resourceDrelmPortForwarding() {
  ConfigCheck leadsSomewhere = eitherConfigured("vm_id", "nested_cs_id");
  return Resource{
      .Schema =
          {
              {"vm_id",
               {.Type = TypeInt,
                .Optional = true,
                .ForceNew = true,
                .ConflictsWith = {"nested_cs_id"}}},
              {"cloudspace_id", replacing(TypeString)},
              {"customer_id", replacing(TypeString)},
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
      .Create = resourceDrelmPortForwardingCreate,
      .Read = resourceDrelmPortForwardingRead,
      .Delete = resourceDrelmPortForwardingDelete,
      .Importer = newCompositeImporter(kImportFormat, fillImportedForward),
      .CustomizeDiff = checkedOnCreate(leadsSomewhere,
                                       immutableAttributesGuard({"cloudspace_id", "customer_id"})),
      .ValidateRawResourceConfig = checkedAtValidation(leadsSomewhere),
  };
}

}  // namespace drelm
