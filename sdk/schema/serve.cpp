/*
 * Gives the plugin server a factory that calls providerFunc and wraps the result whenever a server
 * is made, then returns its exit code.
 */
#include "sdk/schema/serve.h"

#include "sdk/plugin/serve.h"
#include "sdk/schema/grpc_provider.h"

namespace sdk::schema {

int serve(std::function<std::shared_ptr<Provider>()> providerFunc) {
  sdk::plugin::ServeOptions opts;
  opts.factory = [providerFunc = std::move(providerFunc)]() -> std::unique_ptr<sdk::plugin::ProviderServer> {
    return newProviderServer(providerFunc());
  };
  return sdk::plugin::serve(opts);
}

}  // namespace sdk::schema
