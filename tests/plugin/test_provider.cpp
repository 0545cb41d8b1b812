// The host's end-to-end test provider: an empty provider whose Configure writes one line to each
// captured standard stream, one line to the original standard error, and three logger lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

// Stands for what would run after main returns (static destructors, libraries' detach code):
// with DRELM_TEST_STALL_AFTER_MAIN set it never finishes, so the process ends in time only
// when the host ends it at once after its teardown.
struct StallAfterMain {
  ~StallAfterMain() {
    if (std::getenv("DRELM_TEST_STALL_AFTER_MAIN") == nullptr) return;
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
} stallAfterMain;

}  // namespace

int main() {
  sdk::plugin::ServeOptions options;
  options.factory = [] { return std::make_unique<TestProvider>(); };
  return sdk::plugin::serve(options);
}
