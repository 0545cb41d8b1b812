// terraform-provider-try-ostwyn-cloud: hands the provider factory to the plugin host.
#include "drelm/provider.h"
#include "sdk/schema/serve.h"

int main() { return sdk::schema::serve(drelm::Provider); }
