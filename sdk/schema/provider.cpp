#include "sdk/schema/provider.h"

#include <memory>

#include "sdk/schema/stop_context.h"

namespace sdk::schema {

namespace {
// The key of the stop context among a context's values: this variable's address.
const char kStopContextKey = 0;
}  // namespace

Context withStopContext(const Context& parent, const Context& stop) {
  return Context::withValue(parent, &kStopContextKey, std::make_shared<const Context>(stop));
}

std::optional<Context> StopContext(const Context& ctx) {
  if (auto* stop = static_cast<const Context*>(ctx.value(&kStopContextKey))) return *stop;
  return std::nullopt;
}

}  // namespace sdk::schema
