#pragma once
// Serves a provider definition over the plugin protocol; returns the process exit code.
#include <functional>
#include <memory>

#include "sdk/schema/provider.h"

namespace sdk::schema {

int serve(std::function<std::shared_ptr<Provider>()> providerFunc);

}  // namespace sdk::schema
