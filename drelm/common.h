#pragma once
// The immutable-attribute guard shared by every resource's plan customisation.
#include <string>
#include <vector>

#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// Refuses a planned change of any of `keys` on an existing object with
// "cannot change %q value on existing resource", naming the first such key in list order.
// A new object (empty id) is never refused; neither is a key whose prior value is null, so an
// imported object whose read never filled that attribute can still be managed.
sdk::core::Result<void> checkCustomizeDiffVars(const sdk::schema::ResourceDiff& diff,
                                               const std::vector<std::string>& keys);

// The plan-customisation function of a resource: the guard over its ordered immutable keys;
// context and client object are not used.
sdk::schema::CustomizeDiffFunc immutableAttributesGuard(std::vector<std::string> keys);

}  // namespace drelm
