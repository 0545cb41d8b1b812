#pragma once
// Framework side of StopContext: a child of parent that carries stop.
#include "sdk/core/context.h"

namespace sdk::schema {

sdk::core::Context withStopContext(const sdk::core::Context& parent,
                                   const sdk::core::Context& stop);

}  // namespace sdk::schema
