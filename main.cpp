// terraform-provider-try-ostwyn-cloud: joins the provider definition, through the schema
// framework's server, to the plugin host.
#include "drelm/jwt_refresher.h"
#include "drelm/provider.h"
#include "sdk/plugin/serve.h"
#include "sdk/plugin/stdio.h"
#include "sdk/schema/grpc_provider.h"

int main() {
  // The refresher writes plain lines that Terraform shows as they stand, so they bypass the
  // captured streams.
  drelm::refresherLogOutput = [](std::string_view line) { sdk::plugin::writeOriginalStderr(line); };
  sdk::plugin::ServeOptions options;
  options.factory = [] { return sdk::schema::newProviderServer(drelm::Provider()); };
  return sdk::plugin::serve(options);
}
