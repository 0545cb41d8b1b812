#include "drelm/create_outcome.h"

#include <fmt/format.h>

#include <algorithm>

#include "drelm/provider.h"
#include "sdk/core/log.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"

namespace drelm {

namespace {
constexpr int kSettleTries = 3;  // looks for what a create made, before it gives up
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

CreateOutcome settleCreate(std::string_view what, const ImportHint& hint,
                           const sdk::core::Error& createErr,
                           const std::vector<std::string>& before, const Candidates& find) {
  if (!outcomeUnknown(createErr)) return CreateOutcome{.error = createErr};
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  // A failed look leaves an object Terraform will never know of if the create made one, worse
  // than a few more list calls: a dropped connection or a refusal often passes at once.
  auto found = find();
  for (int i = 1; i < kSettleTries && !found; ++i) {
    sdk::core::logf("[DEBUG] Looking for {} failed ({}): once more", what, found.error().text());
    found = find();
  }
  if (!found) {
    return CreateOutcome{
        .unsettled = true,
        .error = sdk::core::Error::wrap(
            fmt::format("cannot tell whether {} was created ({}); looking for it failed", what,
                        createErr.text()),
            found.error())};
  }
  std::vector<std::string> made, there;
  for (const auto& id : *found) {
    bool old = std::find(before.begin(), before.end(), id) != before.end();
    (old ? there : made).push_back(id);
  }
  if (made.size() == 1) {
    sdk::core::logf("[DEBUG] Found {} that the create made: {}", what, made.front());
    return CreateOutcome{.id = made.front()};
  }
  if (made.size() > 1) {
    return CreateOutcome{
        .error = sdk::core::Error(fmt::format(
            "cannot tell whether {} was created ({}): {} objects that match it appeared while "
            "it was sent ({}), and none is taken for it; to manage one, import it: {}",
            what, createErr.text(), made.size(), fmt::join(made, ", "),
            importCommand(hint, made.front())))};
  }
  if (there.empty()) return CreateOutcome{.error = createErr};
  return CreateOutcome{
      .error = sdk::core::Error(
          fmt::format("{}; {} was not made: the objects that match it existed before its "
                      "create ({}) and are never taken for it; to manage one, import it: {}",
                      createErr.text(), what, fmt::join(there, ", "),
                      importCommand(hint, there.front())),
          createErr)};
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
