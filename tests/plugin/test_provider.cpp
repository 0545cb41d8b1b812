// The host's end-to-end test provider: an empty provider whose Configure writes one line to each
// captured standard stream, one line to the original standard error, and three logger lines.
#include <cstdio>

#include "sdk/core/log.h"
#include "sdk/plugin/empty_provider.h"
#include "sdk/plugin/serve.h"
#include "sdk/plugin/stdio.h"

namespace {

class TestProvider : public sdk::plugin::EmptyProvider {
 public:
  sdk::plugin::ConfigureResponse configure(const sdk::plugin::ConfigureRequest&) override {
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
