/*
 * Adapts one ConfigCheck to two hooks, plan customisation and raw validation, telling it through
 * ConfigFor which case it is judging. eitherConfigured supplies such a check, for a pair of
 * attributes of which at least one must be set.
 */
#include "drelm/config_checks.h"

#include <fmt/format.h>

#include "sdk/core/format.h"

namespace drelm {

using sdk::core::fail;
using sdk::core::Result;
using sdk::schema::RawConfig;
using sdk::schema::ResourceDiff;

sdk::schema::CustomizeDiffFunc checkedOnCreate(ConfigCheck check,
                                               sdk::schema::CustomizeDiffFunc f) {
  return
      [check = std::move(check), f = std::move(f)](
          const sdk::core::Context& ctx, ResourceDiff& diff, const std::any& meta) -> Result<void> {
        if (diff.Id().empty()) {
          // A failed check returns before f runs. An object that already has an id skips the check
          // but still goes through f.
          if (auto ok = check(diff.GetRawConfig(), ConfigFor::newObject); !ok) return ok;
        }
        return f ? f(ctx, diff, meta) : Result<void>{};
      };
}

sdk::schema::ValidateRawResourceConfigFunc checkedAtValidation(ConfigCheck check) {
  return [check = std::move(check)](const RawConfig& config) {
    return check(config, ConfigFor::anyObject);
  };
}

std::string neitherSetMessage(std::string_view a, std::string_view b) {
  return fmt::format("{} or {} should be set", sdk::core::quote(a), sdk::core::quote(b));
}

ConfigCheck eitherConfigured(std::string a, std::string b) {
  return [a = std::move(a), b = std::move(b)](const RawConfig& config, ConfigFor) -> Result<void> {
    auto first = config.Get(a);
    auto second = config.Get(b);
    // An unknown value may still turn out to be set, so only two known nulls fail.
    if (first.isKnown() && second.isKnown() && first.isNull() && second.isNull())
      return fail(neitherSetMessage(a, b));
    return {};
  };
}

}  // namespace drelm
