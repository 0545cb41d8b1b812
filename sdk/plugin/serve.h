#pragma once
// The plugin host's entry: everything Terraform's plugin client expects of a provider process,
// from the magic-cookie check to the final shutdown.
#include <functional>
#include <memory>

#include "sdk/protocol/provider_server.h"

namespace sdk::plugin {

// Builds the provider once per process; the host calls it before serving.
using ProviderFactory = std::function<std::unique_ptr<sdk::protocol::ProviderServer>()>;

struct ServeOptions {
  // Builds the provider; called once, before the host checks how it was started.
  ProviderFactory factory;
};

// Serves the provider until Terraform shuts it down (Controller.Shutdown, SIGTERM, or the client
// going away), tears down and ends the process with status 0, within 2 s of the shutdown
// request. Returns only when the process cannot serve (started outside Terraform, no common
// protocol version, bad client certificate, no free port), with the exit code 1. Call it at
// most once per process.
int serve(const ServeOptions& options);

// Keeps freed memory in the process for the next answer instead of returning it to the system
// at once, in a few arenas that every thread shares; serve() calls it first, before any thread
// starts. Benchmarks of the client's decoding call it to measure the
// heap the provider runs with.
void keepFreedHeap();

}  // namespace sdk::plugin
