// The host's end-to-end test provider: an empty provider whose Configure writes one line to each
// captured standard stream, one line to the original standard error, and three logger lines.
#include <cstdio>

#include "empty_provider.h"
#include "sdk/core/log.h"
#include "sdk/plugin/serve.h"
#include "sdk/plugin/stdio.h"

namespace {

class TestProvider : public plugintest::EmptyProvider {
 public:
  sdk::protocol::ConfigureResponse configure(const sdk::protocol::ConfigureRequest&) override {
    std::fputs("hello from stdout\n", stdout);
    std::fflush(stdout);
    std::fputs("hello from stderr\n", stderr);
    std::fflush(stderr);
    sdk::plugin::writeOriginalStderr("[DEBUG] straight to the original stderr\n");
    sdk::core::logLine("[WARN] x");
    sdk::core::logLine("a line without a level");
    sdk::core::logLine("[ERROR] quote \" and\nnewline");
    return {};
  }
};

}  // namespace

int main() {
  sdk::plugin::ServeOptions options;
  options.factory = [] { return std::make_unique<TestProvider>(); };
  return sdk::plugin::serve(options);
}
