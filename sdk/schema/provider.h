#pragma once
// The provider definition: its configuration schema, resource types and data sources, and the
// configure hook whose meta every later callback receives.
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "sdk/core/context.h"
#include "sdk/schema/diag.h"
#include "sdk/schema/resource.h"

namespace sdk::schema {

// (meta, diagnostics). The context carries the provider's stop context: see StopContext.
using ConfigureFunc =
    std::function<std::pair<std::any, Diagnostics>(const Context&, ResourceData&)>;

struct Provider {
  SchemaMap Schema;
  std::map<std::string, Resource> ResourcesMap;
  std::map<std::string, Resource> DataSourcesMap;
  ConfigureFunc ConfigureContextFunc;
};

// The provider's definition checked for marks its framework cannot honour, as the provider's
// own unit test runs it: an Immutable mark below the top level, which no guard reads (it takes
// top-level keys), is refused naming the type and the attribute's path.
sdk::core::Result<void> InternalValidate(const Provider& p);

// The provider's stop context when ctx (or an ancestor) was handed out by the framework: it
// ends when Terraform asks the provider to stop, and outlives the configure call. None
// otherwise.
std::optional<Context> StopContext(const Context& ctx);

}  // namespace sdk::schema
