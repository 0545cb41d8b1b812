#pragma once
// How a resource or data-source callback bounds its platform calls. Every call carries the
// callback's context, which ends when Terraform asks the provider to stop (its Stop call, which
// Ctrl-C sends), and the request timeout, client_api_timeout unless the caller names another:
// whichever ends first ends the request, also one in flight.
#include "drelm/client.h"
#include "sdk/core/context.h"

namespace drelm {

// Bounds one call's parameter record by ctx and by timeout.
template <class P>
P& bindCall(P& params, const sdk::core::Context& ctx, sdk::core::Duration timeout) {
  params.SetTimeout(timeout);
  // The record's own timeout does not bound a call that carries a context, so the context
  // carries it too: a child that ends with ctx or at the timeout, whichever comes first.
  params.SetContext(sdk::core::Context::withTimeout(ctx, timeout).ctx);
  return params;
}

// Bounds one call's parameter record by ctx and by client_api_timeout.
template <class P>
P& bindCall(P& params, const sdk::core::Context& ctx, const drelmClient& client) {
  return bindCall(params, ctx, client.getAPITimeout());
}

// A fresh parameter record for one call, bounded by ctx and by client_api_timeout.
template <class P>
P boundParams(const sdk::core::Context& ctx, const drelmClient& client) {
  P params;
  bindCall(params, ctx, client);
  return params;
}

}  // namespace drelm
