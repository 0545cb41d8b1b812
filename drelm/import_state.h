#pragma once
// Composite import identifiers: parts joined by "/", each stored under one attribute, one of
// them also becoming the resource's identifier.
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/schema.h"
#include "sdk/schema/value.h"

namespace drelm {

enum componentKind : int {
  componentAttribute = 0,  // parsed and stored under key
  componentSkipped = 1,    // consumed and ignored
  componentID = 2,         // stored, and its text form becomes the identifier; exactly one
  componentOptional = 3,   // like componentAttribute but may be missing; only as the last
};

struct importComponent {
  componentKind kind = componentAttribute;
  std::string key;
  sdk::schema::ValueType typ = sdk::schema::TypeString;
};

// What an importer asks the platform for once the identifier is parsed: the attributes the read
// never sets (it keeps them as configured), so that an import with the configuration that made
// the object plans no change.
using ImportFillFunc = std::function<sdk::core::Result<void>(
    const sdk::core::Context&, sdk::schema::ResourceData&, const std::any& meta)>;

// An importer for identifiers of this format, then fill when given. A malformed list gives an
// importer whose every import fails with the reason; building the resource definition never
// fails.
sdk::schema::ResourceImporter newCompositeImporter(std::vector<importComponent> components,
                                                   ImportFillFunc fill = {});

// customer_id (the identifier) / domain_name / type [/ value]; the value is the rest of the
// identifier, "/" and all.
sdk::schema::ResourceImporter dnsRecordImporter(ImportFillFunc fill = {});

// "<customer_id>/<cloudspace_id>/<vm_id>", an optional component as "[key]".
std::string buildExpectedIDString(const std::vector<importComponent>& components);

// One part converted to its attribute's type; description names the part in errors.
sdk::core::Result<sdk::schema::Value> parseImportValue(std::string_view text,
                                                       sdk::schema::ValueType typ,
                                                       std::string_view description);

}  // namespace drelm
