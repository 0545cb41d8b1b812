#pragma once
// Small pieces shared by the resources that live inside one cloudspace (cloudspace, port
// forwards, connections, anti-affinity groups and their memberships).
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// An answer's payload, or an empty model when the answer carried none.
template <class T>
const T& payloadOrEmpty(const std::shared_ptr<T>& p) {
  static const T kEmpty{};
  return p ? *p : kEmpty;
}

// The elements of an answer's list of models, absent list and null elements left out.
template <class T>
std::vector<const T*> presentElements(const std::optional<std::vector<std::shared_ptr<T>>>& list) {
  std::vector<const T*> out;
  if (!list) return out;
  for (const auto& e : *list) {
    if (e) out.push_back(e.get());
  }
  return out;
}

}  // namespace drelm
