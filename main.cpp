// terraform-provider-try-ostwyn-cloud: joins the provider definition, through the schema
// framework's server, to the plugin host.
#include <cstdio>

#include "drelm/provider.h"
#include "drelm/refresher_setup.h"
#include "sdk/plugin/serve.h"
#include "sdk/plugin/stdio.h"
#include "sdk/schema/grpc_provider.h"

int main() {
  auto provider = drelm::NewProvider();
  if (!provider) {
    std::fprintf(stderr, "%s\n", provider.error().what());
    return 1;
  }
  // The refresher writes plain lines that Terraform shows as they stand, so they bypass the
  // captured streams.
  drelm::refresherLogOutput = [](std::string_view line) { sdk::plugin::writeOriginalStderr(line); };
  sdk::plugin::ServeOptions options;
  options.factory = [definition = *provider] { return sdk::schema::newProviderServer(definition); };
  return sdk::plugin::serve(options);
}
