/*
 * Builds a plan-time guard that refuses changes to listed attributes once an object has an id.
 */
#include "drelm/common.h"

#include <fmt/format.h>

#include "sdk/core/format.h"

namespace drelm {

using sdk::core::Result;
using sdk::schema::ResourceDiff;

Result<void> checkCustomizeDiffVars(const ResourceDiff& diff, const std::vector<std::string>& keys) {
  if (diff.Id().empty()) return {};
  for (const auto& key : keys) {
    if (!diff.HasChange(key)) continue;
    if (diff.GetRawChange(key).first.isNull()) continue;
    auto [before, after] = diff.GetChange(key);
    // Kinds are compared first, so values of different kinds count as a change without reaching
    // ==.
    if (before.type().kind() != after.type().kind() || !(before == after)) {
      return sdk::core::fail(fmt::format("cannot change {} value on existing resource", sdk::core::quote(key)));
    }
  }
  return {};
}

// The returned function owns its key list, so it stays usable after this call returns.
sdk::schema::CustomizeDiffFunc immutableAttributesGuard(std::vector<std::string> keys) {
  return [keys = std::move(keys)](const sdk::core::Context&, const ResourceDiff& diff, const std::any&) {
    return checkCustomizeDiffVars(diff, keys);
  };
}

}  // namespace drelm
