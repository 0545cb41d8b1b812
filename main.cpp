// terraform-provider-try-ostwyn-cloud: hands the provider factory to the plugin host.
#include "sdk/plugin/empty_provider.h"
#include "sdk/plugin/serve.h"

int main() {
  sdk::plugin::ServeOptions options;
  options.factory = sdk::plugin::emptyProviderFactory();
  return sdk::plugin::serve(options);
}
