#pragma once
// The immutable-attribute guard of the resources' plans, and the import mark it consults.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// Refuses a planned change of any of `keys` on an existing object with
// "cannot change %q value on existing resource", naming the first such key in list order.
// A new object (empty id) is never refused. Nor is a key whose prior value is null on an object
// that is still marked as imported: no answer reports some of these keys, so the first plan
// after an import may give them their configured values. Anywhere else a null prior value with
// a configured one is a change like any other: no update sends it.
// A key whose planned value is not known yet plans a replacement of the object instead.
// The refusal points at the key and, in its detail, says how to make the object anew, or what
// advice gives for the key instead.
using GuardAdvice = std::map<std::string, std::string>;
sdk::core::Result<void> checkCustomizeDiffVars(sdk::schema::ResourceDiff& diff,
                                               const std::vector<std::string>& keys,
                                               const GuardAdvice& advice = {});

// The import mark, in the object's private state: set on every object an import makes, cleared
// by the first apply of a plan for it (create or update), which stores the configured values.
void markImported(sdk::schema::ResourceData& d);
bool isMarkedImported(const sdk::schema::ResourceDiff& diff);
bool isMarkedImported(const sdk::schema::ResourceData& d);
// Whether the plan gives key a value its prior state lacks on an object still marked imported:
// one no answer reports, which the apply only records.
bool takesUnreportedValue(const sdk::schema::ResourceDiff& diff, std::string_view key);
// That, or the plan drops a value of key the import read, which the configuration leaves out:
// either way the first apply after the import records the configuration and changes nothing.
bool onlyRecordsConfiguration(const sdk::schema::ResourceDiff& diff, std::string_view key);
// The resource with its importer marking what it imports and its create and update clearing
// the mark once they have run (an update that does nothing else is added where it has none);
// on a marked object a ForceNew attribute whose change only records the configuration plans no
// replacement.
sdk::schema::Resource withImportMark(sdk::schema::Resource r);

// What the plan of an update marks as known only after the apply, or known in part: the
// computed attributes the update will change (ResourceDiff::SetNewComputed, SetNew).
using PlanComputedFunc = std::function<sdk::core::Result<void>(sdk::schema::ResourceDiff&)>;

// The attribute s, marked as one the platform cannot change on an existing object: the guard
// below refuses a change of it, naming of several changed at once the one of the lowest rank.
inline sdk::schema::Schema immutable(int rank, sdk::schema::Schema s) {
  s.Immutable = rank;
  return s;
}

// The plan-customisation function of a resource: the guard over the attributes its schema marks
// Immutable, in the order of their ranks (with advice), then, for a plan the guard accepts,
// planComputed when given; context and client object are not used.
sdk::schema::CustomizeDiffFunc immutableAttributesGuard(PlanComputedFunc planComputed = {},
                                                        GuardAdvice advice = {});

}  // namespace drelm
