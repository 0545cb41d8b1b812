#pragma once
// Composite import identifiers: parts joined by "/", each stored under one attribute, one of
// them also becoming the resource's identifier.
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// The parts of a format as a declaration names them: an attribute, the part that is also the
// resource's identifier, and an optional last part.
inline importComponent attributePart(std::string key,
                                     sdk::schema::ValueType typ = sdk::schema::TypeString) {
  return {componentAttribute, std::move(key), typ};
}
inline importComponent idPart(std::string key,
                              sdk::schema::ValueType typ = sdk::schema::TypeString) {
  return {componentID, std::move(key), typ};
}
inline importComponent optionalPart(std::string key,
                                    sdk::schema::ValueType typ = sdk::schema::TypeString) {
  return {componentOptional, std::move(key), typ};
}

// The import identifier of one resource type, declared once beside the resource: its importer,
// the command a create whose answer was lost shows (ImportHint), and the tables of the tests and
// the docs check (through tests/drelm/provider_types.cpp) are all made from it, so that none
// can drift from the others.
struct ImportFormat {
  std::string type;  // the resource type's key: "disk"
  std::vector<importComponent> components;
  // The last component takes the rest of the identifier, "/" included, so that a value that
  // holds one (a TXT record's) can be imported.
  bool restInLast = false;
};

// Keeps f for importFormats(), for the life of the program, and returns it (the one declared
// before, should the type have one). Meant for a namespace-scope constant of the resource's file,
// so that every format is declared before main and the list is never written afterwards.
const ImportFormat& declareImportFormat(ImportFormat f);
// Every declared format, in the order of declaration.
std::vector<const ImportFormat*> importFormats();
// The declared format of a resource type, or null.
const ImportFormat* importFormatOf(std::string_view type);
// Each second format a type declared, refused, naming both.
const std::vector<std::string>& refusedImportFormats();

// The identifier under format of an object whose own identifier is id: id in the ID
// component's place, others in the other places in order. An optional last part left empty is
// left out with its "/".
std::string importIdentifier(const ImportFormat& format, const std::string& id,
                             const std::vector<std::string>& others);

// What an importer asks the platform for once the identifier is parsed: the attributes the read
// never sets (it keeps them as configured), so that an import with the configuration that made
// the object plans no change.
using ImportFillFunc = std::function<sdk::core::Result<void>(
    const sdk::core::Context&, sdk::schema::ResourceData&, const std::any& meta)>;

// An importer for identifiers of this format, then fill when given. An identifier with too few
// or too many parts, or with an empty one, fails naming the format, before fill. A malformed
// list gives an importer whose every import fails with the reason; building the resource
// definition never fails.
sdk::schema::ResourceImporter newCompositeImporter(const ImportFormat& format,
                                                   ImportFillFunc fill = {});
sdk::schema::ResourceImporter newCompositeImporter(std::vector<importComponent> components,
                                                   ImportFillFunc fill = {});

// "<customer_id>/<cloudspace_id>/<vm_id>", an optional component as "[key]".
std::string buildExpectedIDString(const std::vector<importComponent>& components);

// One part converted to its attribute's type; description names the part in errors.
sdk::core::Result<sdk::schema::Value> parseImportValue(std::string_view text,
                                                       sdk::schema::ValueType typ,
                                                       std::string_view description);

}  // namespace drelm
