#pragma once
// Small pieces shared by the resources that live inside one cloudspace (cloudspace, port
// forwards, connections, anti-affinity groups and their memberships).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drelm/answers.h"
#include "drelm/api_call.h"
#include "drelm/client.h"
#include "sdk/core/context.h"
#include "sdk/core/result.h"

namespace drelm {

// A fresh parameter record addressing one cloudspace, bounded by ctx and client_api_timeout.
template <class P>
P cloudspaceParams(const sdk::core::Context& ctx, const drelmClient& c, std::string customerID,
                   std::string cloudspaceID) {
  auto p = boundParams<P>(ctx, c);
  p.CustomerID = std::move(customerID);
  p.CloudspaceID = std::move(cloudspaceID);
  return p;
}

}  // namespace drelm
