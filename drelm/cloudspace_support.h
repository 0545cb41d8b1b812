#pragma once
// Small pieces shared by the resources that live inside one cloudspace (cloudspace, port
// forwards, connections, anti-affinity groups and their memberships).
#include <string>
#include <string_view>
#include <utility>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/ids.h"
#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// A parameter record addressing one cloudspace.
template <class P>
P cloudspaceParams(std::string customerID, std::string cloudspaceID) {
  P p;
  p.CustomerID = std::move(customerID);
  p.CloudspaceID = std::move(cloudspaceID);
  return p;
}

// A parameter record addressing the cloudspace that holds d's object (its attributes
// customer_id and cloudspace_id).
template <class P>
P cloudspaceParams(const sdk::schema::ResourceData& d) {
  return cloudspaceParams<P>(d.Get("customer_id").asString(), d.Get("cloudspace_id").asString());
}

// After a refresh's lookup that failed with err: the object leaves the state (its identifier
// cleared) when the platform no longer has it (404), so that Terraform plans it anew; any other
// failure fails the refresh and keeps the object.
inline sdk::core::Result<void> dropWhenGone(const sdk::core::Error& err,
                                            sdk::schema::ResourceData& d) {
  if (!isNotFound(err)) return sdk::core::fail(err);
  d.SetId("");
  return {};
}

// The create of an object whose identifier the configuration names (`id`, `what` in texts,
// `kind` for an identifier the platform left empty): whether it existed before is read first;
// send(creating) then sends the create on a context that Stop does not end. A create that
// failed is settled by settleNamedCreate reading again; one that succeeded stores id and
// reads the object. Either way a Stop meanwhile then ends the create with the object kept.
template <class Send>
sdk::core::Result<void> createNamed(const Calls& calls, sdk::schema::ResourceData& d,
                                    std::string_view kind, std::string_view what,
                                    const ImportHint& hint, const std::string& id, Send&& send,
                                    CallsFunc read) {
  sdk::core::Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  auto before = existsBefore(d, id, [&] { return read(calls, d); });
  if (!before) return sdk::core::fail(before.error());
  if (auto sent = send(creating); !sent) {
    auto settled = settleNamedCreate(calls.ctx, what, hint, sent.error(), *before, d, id,
                                     [&] { return read(creating, d); });
    if (!settled) return settled;
    return stopAfterCreate(calls.ctx, what);
  }
  auto created = createdID(kind, id);
  if (!created) return sdk::core::fail(created.error());
  // The object exists from here on: a failing read must not orphan it.
  d.SetId(*created);
  if (auto stopped = stopAfterCreate(calls.ctx, what); !stopped) return stopped;
  return read(calls, d);
}

}  // namespace drelm
