#pragma once
// gRPC's event engine for the plugin host: closures and timers on a small fixed set of threads.
// The engine gRPC builds by default starts one thread per configured core (and a timer thread)
// before the first call, all of them before the handshake line; the host's server gives it a
// few closures and timers a call, which two threads keep up with.
#include <grpc/event_engine/event_engine.h>

#include <memory>

namespace sdk::plugin {

inline constexpr int kEventEngineThreads = 2;

std::unique_ptr<grpc_event_engine::experimental::EventEngine> makeSmallEventEngine(
    int threads = kEventEngineThreads);

}  // namespace sdk::plugin
