#include "drelm/guard.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "sdk/core/format.h"
#include "sdk/schema/diag.h"

namespace drelm {

using sdk::core::fail;
using sdk::core::Result;
using sdk::schema::ResourceDiff;

namespace {
constexpr const char* kImportedKey = "imported";

// Terraform plans `apply -replace` as this change of the existing object first, so the guard
// refuses that too; a tainted object is planned as a new one, without prior state.
constexpr const char* kReplaceAdvice =
    "The platform cannot change this value on an existing object. To make the object anew "
    "with the new value, deleting the old one and what it holds, mark it with "
    "\"terraform taint ADDRESS\" (ADDRESS being this resource's address), then run "
    "\"terraform apply\". \"terraform apply -replace=ADDRESS\" is refused like this plan.";
}  // namespace

void markImported(sdk::schema::ResourceData& d) { d.SetPrivate(kImportedKey, "true"); }

bool isMarkedImported(const ResourceDiff& diff) {
  return diff.GetPrivate(kImportedKey).has_value();
}

bool isMarkedImported(const sdk::schema::ResourceData& d) {
  return d.GetPrivate(kImportedKey).has_value();
}

bool takesUnreportedValue(const ResourceDiff& diff, std::string_view key) {
  auto [before, after] = diff.GetRawChange(key);
  return isMarkedImported(diff) && before.isNull() && !after.isNull();
}

bool onlyRecordsConfiguration(const ResourceDiff& diff, std::string_view key) {
  auto [before, after] = diff.GetRawChange(key);
  return takesUnreportedValue(diff, key) ||
         (isMarkedImported(diff) && !before.isNull() && after.isNull());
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
  // The update still sees the mark, and leaves alone what the first apply after an import only
  // records.
  auto clearing = [](sdk::schema::CrudFunc f) -> sdk::schema::CrudFunc {
    return [f = std::move(f)](const sdk::core::Context& ctx, sdk::schema::ResourceData& d,
                              const std::any& meta) {
      auto applied = f ? f(ctx, d, meta) : Result<void>{};
      d.RemovePrivate(kImportedKey);
      return applied;
    };
  };
  r.Create = clearing(std::move(r.Create));
  r.Update = clearing(std::move(r.Update));
  // A value no answer reports (a DNS record's nic_ip, say) is taken from the configuration by
  // the first plan after an import, as the guard lets it, with no new object for it; so is one
  // the import read where the configuration gives none (a record's priority the platform lists
  // as 0).
  std::vector<std::string> forceNew;
  for (const auto& [key, s] : r.Schema) {
    if (s.ForceNew) forceNew.push_back(key);
  }
  if (!forceNew.empty()) {
    r.CustomizeDiff = [f = std::move(r.CustomizeDiff), forceNew = std::move(forceNew)](
                          const sdk::core::Context& ctx, ResourceDiff& diff,
                          const std::any& meta) -> Result<void> {
      if (f) {
        if (auto checked = f(ctx, diff, meta); !checked) return checked;
      }
      if (diff.Id().empty()) return {};
      for (const auto& key : forceNew) {
        if (!onlyRecordsConfiguration(diff, key)) continue;
        if (auto kept = diff.KeepInPlace(key); !kept) return kept;
      }
      return {};
    };
  }
  return r;
}

Result<void> checkCustomizeDiffVars(ResourceDiff& diff, const std::vector<std::string>& keys,
                                    const GuardAdvice& advice) {
  if (diff.Id().empty()) return {};
  bool imported = isMarkedImported(diff);
  for (const auto& key : keys) {
    // Known only once another object is applied (a machine made anew, say): not a change the
    // configuration asks for, but one no update could carry, so the object is made anew with it.
    if (!diff.GetRawChange(key).second.isWhollyKnown()) {
      if (auto forced = diff.ForceNew(key); !forced) return forced;
      continue;
    }
    if (!diff.HasChange(key)) continue;
    if (imported && diff.GetRawChange(key).first.isNull()) continue;
    auto [before, after] = diff.GetChange(key);
    if (before.type().kind() != after.type().kind() || !(before == after)) {
      auto given = advice.find(key);
      return fail(sdk::schema::diag::attributeProblem(
          {{sdk::schema::PathStep::Kind::Attr, key, 0}},
          fmt::format("cannot change {} value on existing resource", sdk::core::quote(key)),
          given == advice.end() ? kReplaceAdvice : given->second));
    }
  }
  return {};
}

sdk::schema::CustomizeDiffFunc immutableAttributesGuard(PlanComputedFunc planComputed,
                                                        GuardAdvice advice) {
  return [planComputed = std::move(planComputed), advice = std::move(advice)](
             const sdk::core::Context&, ResourceDiff& diff, const std::any&) -> Result<void> {
    std::vector<std::pair<int, std::string>> ranked;
    if (const auto& schema = diff.schemaMap()) {
      for (const auto& [key, s] : *schema) {
        if (s.Immutable > 0) ranked.emplace_back(s.Immutable, key);
      }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    keys.reserve(ranked.size());
    for (auto& [rank, key] : ranked) keys.push_back(std::move(key));
    if (auto r = checkCustomizeDiffVars(diff, keys, advice); !r) return r;
    if (planComputed) return planComputed(diff);
    return {};
  };
}

}  // namespace drelm
