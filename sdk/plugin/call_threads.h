#pragma once
// The threads that serve tfplugin5.Provider's calls. Internal to sdk/plugin.
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "proto/tfplugin5.grpc.pb.h"
#include "sdk/core/result.h"

namespace sdk::plugin {

// Every unary RPC of the provider has one call asked for on one queue, on which the idle
// threads wait. The thread that takes a call, often the one that read it off the connection,
// asks for the next call of that RPC, runs the call to its answer and only then waits again: a
// call, and every platform request its handler makes, stays on one thread, and no thread
// manager's lock is taken to hand it over (the answer's completion, which only frees the call,
// may come to any waiting thread). A thread that takes a call and leaves no other waiting starts
// one more: as many calls run at once as the client sends. A thread that ends a call while enough
// others wait ends too, as the sync server's did.
class CallThreads {
 public:
  // Takes over the service's unary RPCs and adds the queue to the builder, before the service
  // is registered and the server built.
  CallThreads(grpc::ServerBuilder& builder, ::tfplugin5::Provider::Service& service,
              int idleThreads);
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;
  ~CallThreads() { stop(); }

  // Once the server is started: the calls asked for and the first thread waiting. Without that
  // thread no call would ever be taken, so its failure fails the start.
  sdk::core::Result<void> start();
  // Once the server has shut down: a call still in hand is answered (into its cancellation) on
  // the queue, which stays up for it; one taken from now on is only released. Then every thread
  // ends after the call it runs. A handler that never returns is cut by the process's hard stop.
  void stop();

 private:
  void run();
  bool startThread();

  std::unique_ptr<grpc::ServerCompletionQueue> calls_;
  std::function<void()> askAll_;
  const int idleThreads_;
  bool started_ = false;          // set by start, read by stop, on the one thread that serves
  std::atomic<int> waiting_ = 0;  // threads waiting on calls_
  // Calls taken and not yet handed back to calls_ (asked for again, answered or released): each
  // may still start an operation on calls_, which stop shuts down only once none is left.
  std::atomic<int> inHand_ = 0;
  std::atomic<bool> stopping_ = false;
  std::mutex mu_;
  std::condition_variable ended_;     // running_ reached 0
  std::condition_variable handedIn_;  // inHand_ reached 0 while stopping_
  int running_ = 0;                   // guarded by mu_: threads started and not ended
};

}  // namespace sdk::plugin
