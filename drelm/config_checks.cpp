#include "drelm/config_checks.h"

#include <fmt/format.h>

#include "sdk/core/format.h"

namespace drelm {

using sdk::core::fail;
using sdk::core::Result;
using sdk::schema::ResourceDiff;

sdk::schema::CustomizeDiffFunc checkedOnCreate(CreateConfigCheck check,
                                               sdk::schema::CustomizeDiffFunc f) {
  return
      [check = std::move(check), f = std::move(f)](
          const sdk::core::Context& ctx, ResourceDiff& diff, const std::any& meta) -> Result<void> {
        if (diff.Id().empty()) {
          if (auto ok = check(diff); !ok) return ok;
        }
        return f ? f(ctx, diff, meta) : Result<void>{};
      };
}

std::string neitherSetMessage(std::string_view a, std::string_view b) {
  return fmt::format("{} or {} should be set", sdk::core::quote(a), sdk::core::quote(b));
}

CreateConfigCheck eitherConfigured(std::string a, std::string b) {
  return [a = std::move(a), b = std::move(b)](const ResourceDiff& diff) -> Result<void> {
    auto first = diff.GetRawConfig(a);
    auto second = diff.GetRawConfig(b);
    if (first.isKnown() && second.isKnown() && first.isNull() && second.isNull())
      return fail(neitherSetMessage(a, b));
    return {};
  };
}

}  // namespace drelm
