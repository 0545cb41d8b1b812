#include "sdk/plugin/call_threads.h"

#include <system_error>

#include "sdk/plugin/services.h"

namespace sdk::plugin {

CallThreads::CallThreads(grpc::ServerBuilder& builder, ::tfplugin5::Provider::Service& service,
                         int maxThreads)
    : service_(service) {
  builder.RegisterAsyncGenericService(&generic_);
  for (int i = 0; i < maxThreads; ++i) queues_.push_back(builder.AddCompletionQueue());
}

void CallThreads::start() {
  std::lock_guard l(mu_);
  if (threads_.empty() && !stopping_) startThreadLocked();
}

void CallThreads::startThreadLocked() {
  if (threads_.size() >= queues_.size()) return;
  try {
    threads_.emplace_back([this, q = threads_.size()] { run(q); });
  } catch (const std::system_error&) {
    // No thread to spare: the calls wait for one of those already running.
  }
}

int CallThreads::started() const {
  std::lock_guard l(mu_);
  return static_cast<int>(threads_.size());
}

bool CallThreads::requestCall(size_t queue, void* tag, grpc::GenericServerContext* ctx,
                              grpc::GenericServerAsyncReaderWriter* stream) {
  std::lock_guard l(mu_);
  // Asked under the lock: stop shuts the queues down, and no call may be asked of a queue after.
  if (stopping_) return false;
  generic_.RequestCall(ctx, stream, queues_[queue].get(), queues_[queue].get(), tag);
  ++waiting_;
  return true;
}

void CallThreads::run(size_t queue) {
  grpc::ServerCompletionQueue& cq = *queues_[queue];
  // The queue holds this thread's one operation at a time, so each wait returns that one.
  auto next = [&cq] {
    void* tag = nullptr;
    bool ok = false;
    return cq.Next(&tag, &ok) && ok;
  };
  for (;;) {
    grpc::GenericServerContext ctx;
    grpc::GenericServerAsyncReaderWriter stream(&ctx);
    if (!requestCall(queue, this, &ctx, &stream)) break;
    bool taken = next();
    {
      std::lock_guard l(mu_);
      --waiting_;
      if (taken && waiting_ == 0 && !stopping_) startThreadLocked();
    }
    if (!taken) break;  // the server is shutting down
    grpc::Status status(grpc::StatusCode::UNIMPLEMENTED, "");
    grpc::ByteBuffer answer;
    if (RawUnaryCall call = findProviderUnary(ctx.method())) {
      grpc::ByteBuffer request;
      stream.Read(&request, this);
      if (next()) {
        status = call(service_, &ctx, &request, &answer);
      } else {
        status = grpc::Status(grpc::StatusCode::INTERNAL, "No request message received");
      }
    }
    if (status.ok()) {
      stream.WriteAndFinish(answer, grpc::WriteOptions(), status, this);
    } else {
      stream.Finish(status, this);
    }
    next();
  }
  // What is left on the queue ends as stop shuts it down.
  void* tag = nullptr;
  bool ok = false;
  while (cq.Next(&tag, &ok)) {
  }
}

void CallThreads::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard l(mu_);
    if (stopping_) return;
    stopping_ = true;
    for (auto& q : queues_) q->Shutdown();
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  // The queues no thread ever took: a queue is destroyed only once drained.
  for (size_t i = threads.size(); i < queues_.size(); ++i) {
    void* tag = nullptr;
    bool ok = false;
    while (queues_[i]->Next(&tag, &ok)) {
    }
  }
}

}  // namespace sdk::plugin
