#include "drelm/guard.h"

#include <fmt/format.h>

#include "sdk/core/format.h"

namespace drelm {

using sdk::core::fail;
using sdk::core::Result;
using sdk::schema::ResourceDiff;

namespace {
constexpr const char* kImportedKey = "imported";
}  // namespace

void markImported(sdk::schema::ResourceData& d) { d.SetPrivate(kImportedKey, "true"); }

bool isMarkedImported(const ResourceDiff& diff) {
  return diff.GetPrivate(kImportedKey).has_value();
}

sdk::schema::Resource withImportMark(sdk::schema::Resource r) {
  if (r.Importer && r.Importer->StateContext) {
    r.Importer->StateContext =
        [f = std::move(r.Importer->StateContext)](
            const sdk::core::Context& ctx, sdk::schema::ResourceData& d,
            const std::any& meta) -> Result<std::vector<sdk::schema::ResourceData>> {
      auto imported = f(ctx, d, meta);
      if (imported) {
        for (auto& one : *imported) markImported(one);
      }
      return imported;
    };
  }
  auto clearing = [](sdk::schema::CrudFunc f) -> sdk::schema::CrudFunc {
    return [f = std::move(f)](const sdk::core::Context& ctx, sdk::schema::ResourceData& d,
                              const std::any& meta) {
      d.RemovePrivate(kImportedKey);
      if (!f) return Result<void>{};
      return f(ctx, d, meta);
    };
  };
  r.Create = clearing(std::move(r.Create));
  r.Update = clearing(std::move(r.Update));
  return r;
}

Result<void> checkCustomizeDiffVars(ResourceDiff& diff, const std::vector<std::string>& keys) {
  if (diff.Id().empty()) return {};
  bool imported = isMarkedImported(diff);
  for (const auto& key : keys) {
    // Not known until another object is applied (a machine made anew, say): no change the
    // configuration makes, and no update can follow it, so the object is made anew with it.
    if (!diff.GetRawChange(key).second.isWhollyKnown()) {
      if (auto forced = diff.ForceNew(key); !forced) return forced;
      continue;
    }
    if (!diff.HasChange(key)) continue;
    if (auto [before, after] = diff.GetRawChange(key);
        imported && (before.isNull() || after.isNull()))
      continue;
    auto [before, after] = diff.GetChange(key);
    if (before.type().kind() != after.type().kind() || !(before == after)) {
      return fail(
          fmt::format("cannot change {} value on existing resource", sdk::core::quote(key)));
    }
  }
  return {};
}

sdk::schema::CustomizeDiffFunc immutableAttributesGuard(std::vector<std::string> keys,
                                                        PlanComputedFunc planComputed) {
  return [keys = std::move(keys), planComputed = std::move(planComputed)](
             const sdk::core::Context&, ResourceDiff& diff, const std::any&) -> Result<void> {
    if (auto r = checkCustomizeDiffVars(diff, keys); !r) return r;
    if (planComputed) return planComputed(diff);
    return {};
  };
}

}  // namespace drelm
