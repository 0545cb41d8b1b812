#pragma once
// Checks of an object's configuration alone: a create sure to fail for a reason the
// configuration shows is refused before anything is applied, with the create's own text, at
// validation where what the configuration says is wrong for any object, and at plan for a new
// one.
#include <functional>
#include <string>
#include <string_view>

#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// What a check is asked about. Validation knows no state: the configuration may describe an
// object that exists already, made earlier or imported, so only what no object can be is
// wrong there. A plan without prior state makes a new object, which the create must be able
// to make.
enum class ConfigFor { anyObject, newObject };

// A check over the configured values (RawConfig). A value not known yet passes: the plan or the
// create checks it again once it is.
using ConfigCheck =
    std::function<sdk::core::Result<void>(const sdk::schema::RawConfig&, ConfigFor)>;

// f, preceded by check for a new object on a plan that makes one (one without prior state: a
// tainted object is planned so too).
sdk::schema::CustomizeDiffFunc checkedOnCreate(ConfigCheck check, sdk::schema::CustomizeDiffFunc f);
// check for any object, at validation.
sdk::schema::ValidateRawResourceConfigFunc checkedAtValidation(ConfigCheck check);

// The create's refusal when neither of two alternative attributes is given:
// "%q or %q should be set".
std::string neitherSetMessage(std::string_view a, std::string_view b);
// That refusal over the configuration: neither a nor b given, both known. Every object has one
// of the two, so it is wrong for any.
ConfigCheck eitherConfigured(std::string a, std::string b);

}  // namespace drelm
