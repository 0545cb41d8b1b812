// The host's end-to-end test provider: an empty provider whose Configure writes one line to each
// captured standard stream, one line to the original standard error, and three logger lines.
// With DRELM_TEST_LINES_BEFORE_ANSWER=N it then writes N numbered lines to standard error, one
// write each, and "last words on stdout" to standard output without flushing it, the way
// output is left behind just before an answer. With DRELM_TEST_MIB_BEFORE_ANSWER=N it writes N
// MiB of dots to standard error, in writes of 64 KiB. With DRELM_TEST_WRITES=a|b|... it writes
// each of a, b, ... to standard error with a write of its own, a pause between them, as a C
// library's full buffer flushes a long line in parts. With DRELM_TEST_CONFIGURE_WAIT_MS=N it
// then waits N ms before it answers, as a call still at work when the client shuts the plugin
// down. With DRELM_TEST_CONFIGURE_THROWS set it throws instead of answering, as a provider's
// fault would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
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
    sdk::plugin::writeOriginalStderr("[DEBUG] after the log lines\n");
    if (const char* n = std::getenv("DRELM_TEST_LINES_BEFORE_ANSWER")) {
      const long lines = std::strtol(n, nullptr, 10);
      for (long i = 1; i <= lines; ++i) std::fprintf(stderr, "line %ld of %ld\n", i, lines);
      std::fputs("last words on stdout\n", stdout);
    }
    if (const char* n = std::getenv("DRELM_TEST_MIB_BEFORE_ANSWER")) {
      const std::string dots(64 << 10, '.');
      for (long i = std::strtol(n, nullptr, 10) * 16; i > 0; --i)
        std::fwrite(dots.data(), 1, dots.size(), stderr);
    }
    if (const char* w = std::getenv("DRELM_TEST_WRITES")) {
      std::string all(w);
      for (size_t from = 0;;) {
        size_t bar = all.find('|', from);
        std::string part =
            all.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        std::fwrite(part.data(), 1, part.size(), stderr);
        std::fflush(stderr);
        if (bar == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        from = bar + 1;
      }
    }
    if (std::getenv("DRELM_TEST_CONFIGURE_THROWS") != nullptr)
      throw std::runtime_error("a fault of the provider");
    if (const char* n = std::getenv("DRELM_TEST_CONFIGURE_WAIT_MS"))
      std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(n, nullptr, 10)));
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
