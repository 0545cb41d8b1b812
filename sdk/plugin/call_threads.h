#pragma once
// The threads that serve tfplugin5.Provider's calls. Internal to sdk/plugin.
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "proto/tfplugin5.grpc.pb.h"

namespace sdk::plugin {

// Each thread owns a completion queue, waits there for one call, runs it to its answer and only
// then asks for the next: a call, and every platform request its handler makes, stays on the
// thread that took it, where gRPC's sync server handed the wait for the next call between its
// threads across CPUs for every call. A thread that takes a call and leaves no other thread
// waiting starts one more, up to one per queue: as many calls run at once as the client sends.
class CallThreads {
 public:
  // Registers the service's calls and the queues with the builder, before it builds the server.
  CallThreads(grpc::ServerBuilder& builder, ::tfplugin5::Provider::Service& service,
              int maxThreads);
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;
  ~CallThreads() { stop(); }

  // Once the server is started: the first thread, waiting for a call.
  void start();
  // Once the server has shut down: every thread ends after the call it runs.
  void stop();

  // Threads started so far.
  int started() const;

 private:
  void run(size_t queue);
  // Asks for the next call on queue, unless stopping; false when it did not.
  bool requestCall(size_t queue, void* tag, grpc::GenericServerContext* ctx,
                   grpc::GenericServerAsyncReaderWriter* stream);
  void startThreadLocked();

  ::tfplugin5::Provider::Service& service_;
  grpc::AsyncGenericService generic_;
  std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues_;
  mutable std::mutex mu_;
  std::vector<std::thread> threads_;  // guarded by mu_; thread i owns queues_[i]
  int waiting_ = 0;                   // guarded by mu_: threads with a call asked for
  bool stopping_ = false;             // guarded by mu_
};

}  // namespace sdk::plugin
