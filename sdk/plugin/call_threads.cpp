#include "sdk/plugin/call_threads.h"

#include <system_error>
#include <thread>

#include "sdk/plugin/services.h"

namespace sdk::plugin {

CallThreads::CallThreads(grpc::ServerBuilder& builder, ::tfplugin5::Provider::Service& service,
                         int idleThreads)
    : calls_(builder.AddCompletionQueue()),
      askAll_(queueProviderCalls(service, calls_.get())),
      idleThreads_(idleThreads) {}

sdk::core::Result<void> CallThreads::start() {
  started_ = true;
  askAll_();
  if (!startThread()) return sdk::core::fail("plugin: no thread could be started to serve calls");
  return {};
}

bool CallThreads::startThread() {
  std::lock_guard l(mu_);
  if (stopping_) return true;
  try {
    std::thread([this] {
      run();
      std::lock_guard l(mu_);
      if (--running_ == 0) ended_.notify_all();
    }).detach();
    ++running_;
    return true;
  } catch (const std::system_error&) {
    // No thread to spare: the calls wait for one of those already running.
    return false;
  }
}

void CallThreads::run() {
  void* tag = nullptr;
  bool ok = false;
  for (;;) {
    ++waiting_;
    bool more = calls_->Next(&tag, &ok);
    auto* call = more ? static_cast<QueuedCall*>(tag) : nullptr;
    bool taken = ok && call && !call->answered();
    if (--waiting_ == 0 && taken) startThread();
    if (!more) return;
    // Answered, or asked for as the server shut down: the call is over.
    if (!taken) {
      delete call;
      continue;
    }
    // Counted before stopping_ is read: either stop sees the call in hand and keeps the queue up
    // until it is handed back, or the call sees stopping_. The server has then cancelled every
    // call, so one taken now is released without running its handler.
    ++inHand_;
    if (stopping_) {
      delete call;
    } else {
      call->askAgain();
      // The thread goes back to the queue as soon as the answer is on its way, not once it is
      // out.
      call->answer();
    }
    if (--inHand_ == 0 && stopping_) {
      std::lock_guard l(mu_);
      handedIn_.notify_all();
    }
    if (waiting_ >= idleThreads_) return;
  }
}

void CallThreads::stop() {
  {
    std::lock_guard l(mu_);
    if (stopping_.exchange(true)) return;
  }
  // Never served (the server was not built): nothing was asked of the queue, which its
  // destructor shuts down. Shut down here, it would still count the server that was never
  // built as its own and say so on standard error, before the handshake.
  if (!started_) return;
  {
    std::unique_lock l(mu_);
    handedIn_.wait(l, [this] { return inHand_ == 0; });
  }
  calls_->Shutdown();
  {
    std::unique_lock l(mu_);
    ended_.wait(l, [this] { return running_ == 0; });
  }
  // What no thread took (every thread may have ended after its call) is still on the queue.
  void* tag = nullptr;
  bool ok = false;
  while (calls_->Next(&tag, &ok)) delete static_cast<QueuedCall*>(tag);
}

}  // namespace sdk::plugin
