#include "drelm/create_outcome.h"

#include <fmt/format.h>

#include <algorithm>

#include "drelm/provider.h"
#include "sdk/core/log.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"

namespace drelm {

namespace {
constexpr int kSettleTries = 3;          // looks for what a create made, before it gives up
constexpr size_t kNamedCandidates = 10;  // candidates a failed create names with their commands
}  // namespace

bool outcomeUnknown(const sdk::core::Error& err) {
  if (sdk::openapi::requestNotSent(err)) return false;
  // A documented error status arrives as its typed answer.
  if (err.as<sdk::openapi::TypedResponse>() != nullptr) return false;
  // An undocumented status: a success the reader does not know still took effect, and a gateway
  // that lost the platform's answer cannot say whether it acted.
  if (const auto* api = sdk::openapi::asAPIError(err)) {
    return (api->Code >= 200 && api->Code < 300) || api->Code == 502 || api->Code == 504;
  }
  return true;
}

std::string importCommand(const ImportHint& hint, const std::string& id) {
  return fmt::format("terraform import {}_{}.<name> {}", providerName, hint.type,
                     hint.importID(id));
}

sdk::core::Error settleCreate(std::string_view what, const ImportHint& hint,
                              const sdk::core::Error& createErr, const Candidates& find) {
  if (!outcomeUnknown(createErr)) return createErr;
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  // A failed look hides an object Terraform will never know of if the create made one, worse
  // than a few more list calls: a dropped connection or a refusal often passes at once.
  auto found = find();
  for (int i = 1; i < kSettleTries && !found; ++i) {
    sdk::core::logf("[DEBUG] Looking for {} failed ({}): once more", what, found.error().text());
    found = find();
  }
  if (!found) {
    return sdk::core::Error::wrap(
        fmt::format("cannot tell whether {} was created ({}); looking for it failed", what,
                    createErr.text()),
        found.error());
  }
  if (found->empty()) return createErr;
  // Each one named with its command, up to a bound: a place may hold thousands of namesakes,
  // and the text becomes one diagnostic.
  const size_t shown = std::min(found->size(), kNamedCandidates);
  std::vector<std::string> commands;
  for (size_t i = 0; i < shown; ++i) commands.push_back(importCommand(hint, (*found)[i]));
  std::string more =
      shown < found->size() ? fmt::format("; and {} more", found->size() - shown) : "";
  return sdk::core::Error(
      fmt::format("cannot tell whether {} was created ({}): the platform holds {} it ({}{}), "
                  "and nothing it reports tells whether this create made one of them or they "
                  "were there before, so none is kept; to manage one, import it: {}{}",
                  what, createErr.text(),
                  found->size() == 1 ? std::string("one object that matches")
                                     : fmt::format("{} objects that match", found->size()),
                  fmt::join(found->begin(), found->begin() + shown, ", "),
                  shown < found->size() ? ", ..." : "", fmt::join(commands, "; "), more),
      createErr);
}

sdk::core::Result<bool> existsBefore(sdk::schema::ResourceData& d, const std::string& id,
                                     const std::function<sdk::core::Result<void>()>& read) {
  d.SetId(id);
  auto r = read();
  bool exists = !d.Id().empty();
  d.SetId("");
  if (!r) return sdk::core::fail(r.error());
  return exists;
}

sdk::core::Result<void> settleNamedCreate(std::string_view what, const ImportHint& hint,
                                          const sdk::core::Error& createErr, bool before,
                                          sdk::schema::ResourceData& d, const std::string& id,
                                          const std::function<sdk::core::Result<void>()>& read) {
  if (id.empty() || !outcomeUnknown(createErr)) return sdk::core::fail(createErr);
  if (before) {
    return sdk::core::fail(sdk::core::Error(
        fmt::format("{}; {} was not made: it existed before its create and is never taken for "
                    "it; to manage it, import it: {}",
                    createErr.text(), what, importCommand(hint, id)),
        createErr));
  }
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  d.SetId(id);
  if (auto r = read(); !r) {
    return sdk::core::fail(sdk::core::Error::wrap(
        fmt::format("cannot tell whether {} was created ({}); looking for it failed", what,
                    createErr.text()),
        r.error()));
  }
  if (d.Id().empty()) return sdk::core::fail(createErr);
  sdk::core::logf("[DEBUG] Found {} that the create made: {}", what, d.Id());
  return {};
}

bool leavingStatus(std::string_view status) {
  return status == "DELETING" || status == "DELETED" || status == "DESTROYED";
}

}  // namespace drelm
