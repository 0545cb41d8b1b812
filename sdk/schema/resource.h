#pragma once
// Resource and data-source definitions. A data source is a Resource with a Schema and a Read
// only. Every callback receives the call's context, the record and the provider's meta (what
// the configure hook returned), and returns at most one error; it may run on several threads
// at once, so it shares nothing mutable but the meta.
#include <any>
#include <functional>
#include <optional>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"
#include "sdk/schema/schema.h"

namespace sdk::schema {

using sdk::core::Context;

using CrudFunc =
    std::function<sdk::core::Result<void>(const Context&, ResourceData&, const std::any& meta)>;
// True when the object still exists; false without an error drops it from the state. It runs
// before every Read, so it costs a lookup of its own per refresh: a Read that clears the id when
// the object is gone does the same with one.
using ExistsFunc =
    std::function<sdk::core::Result<bool>(const Context&, ResourceData&, const std::any& meta)>;
// Plan customisation: refuses a plan with an error, or plans computed attributes the apply will
// change as unknown (ResourceDiff::SetNewComputed) or as known in part (ResourceDiff::SetNew).
using CustomizeDiffFunc =
    std::function<sdk::core::Result<void>(const Context&, ResourceDiff&, const std::any& meta)>;
// Checks of the configuration alone, at validation: refuses it with an error. It sees no state
// and no meta (Terraform validates before it configures the provider), so it refuses only what
// is wrong whatever object the configuration describes; what is wrong only for a new object is
// CustomizeDiff's to refuse, as is a value known only at plan.
using ValidateRawResourceConfigFunc = std::function<sdk::core::Result<void>(const RawConfig&)>;
// Receives a record whose Id() is the import text; returns the records to import.
using StateContextFunc = std::function<sdk::core::Result<std::vector<ResourceData>>(
    const Context&, ResourceData&, const std::any& meta)>;

struct ResourceImporter {
  StateContextFunc StateContext;
};

struct Resource {
  SchemaMap Schema;
  int SchemaVersion = 0;
  CrudFunc Create;
  CrudFunc Read;
  CrudFunc Update;
  CrudFunc Delete;
  ExistsFunc Exists;
  std::optional<ResourceImporter> Importer;
  CustomizeDiffFunc CustomizeDiff;
  // Runs once the schema's own checks pass, over the configuration before defaults.
  ValidateRawResourceConfigFunc ValidateRawResourceConfig;
  std::string Description;
};

}  // namespace sdk::schema
