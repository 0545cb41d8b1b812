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
#include "swagger/generated/client/customers/cloudspaces.h"
#include "swagger/generated/client/customers/machines.h"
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
  const auto* api = sdk::core::errorAs<sdk::openapi::APIError>(err);
  return api != nullptr && (api->Code == 409 || api->Code >= 500);
}

// Polls until the platform answers 404 or reports "DESTROYED"; other answers and failures only
// use up a try.
Result<void> waitForCloudspaceGone(const Calls& calls, ResourceData& d) {
  auto gone = poll(calls.ctx, kGonePause, kGonePolls,
                   fmt::format("waiting for cloudspace {} to be deleted", d.Id()), [&] {
                     auto r = calls.call(cloudspaceParams<cust::GetCloudspaceInfoParams>(
                                             d.Get("customer_id").asString(), d.Id()),
                                         kGonePollTimeout);
                     return r ? (*r)->Status == "DESTROYED" : isNotFound(r.error());
                   });
  if (!gone) return fail(gone.error());
  if (!*gone) return fail(fmt::format("cloudspace {} did not delete within timeout", d.Id()));
  d.SetId("");
  return {};
}

}  // namespace

Result<void> deleteCloudspaceVMs(const Calls& calls, const ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  auto list = cloudspaceParams<cust::ListCloudspaceVirtualMachinesParams>(customerID, d.Id());
  list.ExcludeInternal = true;
  list.ExcludeVdiVms = true;
  list.IncludeConnected = true;
  auto r = calls.call(list);
  if (!r) {
    // No cloudspace, so no machines: the cloudspace's own deletion tells the rest.
    if (isNotFound(r.error())) return {};
    return fail(r.error());
  }
  for (const models::VmsModel& vm : rows((*r)->Result)) {
    logf("[DEBUG] Deleting VM {} from cloudspace {}", vm.VMID, d.Id());
    auto p = cloudspaceParams<cust::DeleteVirtualMachineParams>(customerID, d.Id());
    p.VMID = vm.VMID;
    p.Permanently = true;
    if (auto del = calls.call(p); !del) {
      // A stop ends the deletion here; any other failure leaves this machine for the next try.
      if (stopRequested(calls.ctx)) return fail(del.error());
      logf("[WARN] Failed to delete VM {}: {}, continuing with other VMs", vm.VMID,
           del.error().text());
      continue;
    }
    if (auto w = waitForVMDeletion(calls, customerID, d.Id(), vm.VMID); !w) return w;
  }
  return {};
}

Result<void> resourceDrelmCloudSpaceDelete(const Calls& calls, ResourceData& d) {
  if (auto r = deleteCloudspaceVMs(calls, d); !r) return r;

  auto p = cloudspaceParams<cust::DeleteCloudspaceParams>(d.Get("customer_id").asString(), d.Id());
  p.Permanently = true;
  p.Reason = "terraform";
  for (int attempt = 1;; ++attempt) {
    // Each attempt has the whole request timeout.
    auto r = calls.call(p);
    if (r) break;
    if (isNotFound(r.error())) {  // already gone
      d.SetId("");
      return {};
    }
    if (attempt == kDeleteAttempts || !isRetried(r.error())) return fail(r.error());
    if (sdk::openapi::isAPIErrorCode(r.error(), 409)) {
      // Still holds machines (some may have failed to delete, or appeared meanwhile).
      if (auto again = deleteCloudspaceVMs(calls, d); !again) return again;
    }
    if (!calls.ctx.sleepFor(attempt * kRetryPauseUnit)) {
      return fail(
          waitError(calls.ctx,
                    fmt::format("waiting to retry {} of {}",
                                api::client::Operation<cust::DeleteCloudspaceParams>::ID, d.Id())));
    }
  }
  return waitForCloudspaceGone(calls, d);
}

}  // namespace drelm
