#include "drelm/create_outcome.h"

#include <fmt/format.h>

#include "sdk/core/log.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"

namespace drelm {

bool outcomeUnknown(const sdk::core::Error& err) {
  // A documented error status arrives as its typed answer.
  if (err.as<sdk::openapi::TypedResponse>() != nullptr) return false;
  // An undocumented status: a success the reader does not know still took effect.
  if (const auto* api = sdk::openapi::asAPIError(err)) return api->Code >= 200 && api->Code < 300;
  return true;
}

CreateOutcome settleCreate(std::string_view what, const sdk::core::Error& createErr,
                           const Lookup& find) {
  if (!outcomeUnknown(createErr)) return CreateOutcome{.error = createErr};
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  auto found = find();
  if (!found) {
    return CreateOutcome{
        .unsettled = true,
        .error = sdk::core::Error::wrap(
            fmt::format("cannot tell whether {} was created ({}); looking for it failed", what,
                        createErr.text()),
            found.error())};
  }
  if (!*found) return CreateOutcome{.error = createErr};
  sdk::core::logf("[DEBUG] Found {} that the create made: {}", what, **found);
  return CreateOutcome{.id = **found};
}

sdk::core::Result<std::optional<std::string>> soleCandidate(
    std::string_view what, const std::vector<std::string>& candidates) {
  if (candidates.empty()) return std::optional<std::string>();
  if (candidates.size() == 1) return std::optional<std::string>(candidates.front());
  return sdk::core::fail(
      fmt::format("{} objects match {} ({}): cannot tell which one the create made; import it",
                  candidates.size(), what, fmt::join(candidates, ", ")));
}

sdk::core::Result<void> settleNamedCreate(std::string_view what, const sdk::core::Error& createErr,
                                          sdk::schema::ResourceData& d, const std::string& id,
                                          const std::function<sdk::core::Result<void>()>& read) {
  if (id.empty()) return sdk::core::fail(createErr);
  auto outcome =
      settleCreate(what, createErr, [&]() -> sdk::core::Result<std::optional<std::string>> {
        d.SetId(id);
        if (auto r = read(); !r) return sdk::core::fail(r.error());
        if (d.Id().empty()) return std::optional<std::string>();
        return std::optional<std::string>(d.Id());
      });
  if (outcome.id) return {};
  if (!outcome.unsettled) d.SetId("");
  return sdk::core::fail(outcome.error);
}

bool leavingStatus(std::string_view status) {
  return status == "DELETING" || status == "DELETED" || status == "DESTROYED";
}

}  // namespace drelm
