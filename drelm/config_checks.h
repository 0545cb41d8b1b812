#pragma once
// Checks of a new object's configuration alone, run at plan: a create sure to fail for a reason
// the configuration shows is refused before anything is applied, with the create's own text.
#include <functional>
#include <string>
#include <string_view>

#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// A check over the configured values (ResourceDiff::GetRawConfig). A value not known yet
// passes: the create checks it again once it is.
using CreateConfigCheck = std::function<sdk::core::Result<void>(const sdk::schema::ResourceDiff&)>;

// f, preceded by check on a plan that makes a new object (one without prior state: a tainted
// object is planned so too).
sdk::schema::CustomizeDiffFunc checkedOnCreate(CreateConfigCheck check,
                                               sdk::schema::CustomizeDiffFunc f);

// The create's refusal when neither of two alternative attributes is given:
// "%q or %q should be set".
std::string neitherSetMessage(std::string_view a, std::string_view b);
// That refusal over the configuration: neither a nor b given, both known.
CreateConfigCheck eitherConfigured(std::string a, std::string b);

}  // namespace drelm
