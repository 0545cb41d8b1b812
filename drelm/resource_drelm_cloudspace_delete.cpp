// Destroying a cloudspace: its machines first (each awaited), then the cloudspace itself with
// bounded retries while the platform is busy, then a wait until the platform reports it gone.
#include <fmt/format.h>

#include <chrono>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/cloudspace_support.h"
#include "drelm/machine_helpers.h"
#include "drelm/prelude.h"
#include "drelm/resource_drelm_cloudspace.h"
#include "sdk/core/log.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/customers/cloudspaces_service.h"
#include "swagger/generated/client/customers/delete_cloudspace_parameters.h"
#include "swagger/generated/client/customers/delete_cloudspace_responses.h"
#include "swagger/generated/client/customers/delete_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_virtual_machine_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_info_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_info_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_responses.h"
#include "swagger/generated/client/customers/machines_service.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vms_model.h"

namespace drelm {

using sdk::core::logf;

namespace {

constexpr int kDeleteAttempts = 5;
constexpr auto kRetryPauseUnit = std::chrono::seconds(2);  // times the attempt number
constexpr int kGonePolls = 300;
constexpr auto kGonePause = std::chrono::seconds(2);
constexpr auto kGonePollTimeout = std::chrono::seconds(10);

bool isRetried(const sdk::core::Error& err) {
  const auto* api = sdk::openapi::asAPIError(err);
  return api != nullptr && (api->Code == 409 || api->Code >= 500);
}

// Polls until the platform answers 404 or reports "DESTROYED"; other answers and failures only
// use up a try.
Result<void> waitForCloudspaceGone(const Context& ctx, const drelmClient& client, ResourceData& d) {
  auto gone = poll(
      ctx, kGonePause, kGonePolls, fmt::format("waiting for cloudspace {} to be deleted", d.Id()),
      [&] {
        auto p = cloudspaceParams<cust::GetCloudspaceInfoParams>(
            ctx, client, d.Get("customer_id").asString(), d.Id());
        bindCall(p, ctx, kGonePollTimeout);
        auto r =
            checked(ctx, "getCloudspaceInfo",
                    client.c.Customers.Cloudspaces->GetCloudspaceInfo(p, client.getAuthInfo()));
        return r ? ((*r)->Payload && (*r)->Payload->Status == "DESTROYED") : isNotFound(r.error());
      });
  if (!gone) return fail(gone.error());
  if (!*gone) return fail(fmt::format("cloudspace {} did not delete within timeout", d.Id()));
  d.SetId("");
  return {};
}

}  // namespace

Result<void> deleteCloudspaceVMs(const Context& ctx, const drelmClient& client,
                                 const ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  auto list =
      cloudspaceParams<cust::ListCloudspaceVirtualMachinesParams>(ctx, client, customerID, d.Id());
  list.ExcludeInternal = true;
  list.ExcludeVdiVms = true;
  list.IncludeConnected = true;
  auto r = checked(
      ctx, "listCloudspaceVirtualMachines",
      client.c.Customers.Machines->ListCloudspaceVirtualMachines(list, client.getAuthInfo()));
  if (!r) {
    // No cloudspace, so no machines: the cloudspace's own deletion tells the rest.
    if (isNotFound(r.error())) return {};
    return fail(r.error());
  }
  for (const models::VmsModel* vm : presentElements(payloadOrEmpty((*r)->Payload).Result)) {
    logf("[DEBUG] Deleting VM {} from cloudspace {}", vm->VMID, d.Id());
    auto p = cloudspaceParams<cust::DeleteVirtualMachineParams>(ctx, client, customerID, d.Id());
    p.VMID = vm->VMID;
    p.Permanently = true;
    auto del = checked(ctx, "deleteVirtualMachine",
                       client.c.Customers.Machines->DeleteVirtualMachine(p, client.getAuthInfo()));
    if (!del) {
      // A stop ends the deletion here; any other failure leaves this machine for the next try.
      if (stopRequested(ctx)) return fail(del.error());
      logf("[WARN] Failed to delete VM {}: {}, continuing with other VMs", vm->VMID,
           del.error().text());
      continue;
    }
    if (auto w = waitForVMDeletion(ctx, client, customerID, d.Id(), vm->VMID); !w) return w;
  }
  return {};
}

Result<void> resourceDrelmCloudSpaceDelete(const Context& ctx, ResourceData& d,
                                           const std::any& meta) {
  auto client = requireClient(meta);
  if (!client) return fail(client.error());
  const drelmClient& c = **client;
  if (auto r = deleteCloudspaceVMs(ctx, c, d); !r) return r;

  auto p = cloudspaceParams<cust::DeleteCloudspaceParams>(ctx, c, d.Get("customer_id").asString(),
                                                          d.Id());
  p.Permanently = true;
  p.Reason = "terraform";
  for (int attempt = 1;; ++attempt) {
    bindCall(p, ctx, c);  // each attempt has the whole request timeout
    auto r = checked(ctx, "deleteCloudspace",
                     c.c.Customers.Cloudspaces->DeleteCloudspace(p, c.getAuthInfo()));
    if (r) break;
    if (isNotFound(r.error())) {  // already gone
      d.SetId("");
      return {};
    }
    if (attempt == kDeleteAttempts || !isRetried(r.error())) return fail(r.error());
    if (sdk::openapi::isAPIErrorCode(r.error(), 409)) {
      // Still holds machines (some may have failed to delete, or appeared meanwhile).
      if (auto again = deleteCloudspaceVMs(ctx, c, d); !again) return again;
    }
    if (!ctx.sleepFor(attempt * kRetryPauseUnit)) {
      return fail(waitError(ctx, fmt::format("waiting to retry deleteCloudspace of {}", d.Id())));
    }
  }
  return waitForCloudspaceGone(ctx, c, d);
}

}  // namespace drelm
