#include "sdk/plugin/event_engine.h"

#include <absl/status/status.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sdk::plugin {

namespace {

namespace ee = grpc_event_engine::experimental;
using Clock = std::chrono::steady_clock;
using Task = absl::AnyInvocable<void()>;

struct State {
  std::mutex mu;
  std::condition_variable wake;
  std::deque<Task> ready;
  // Timers by when they are due, then by id, so that equal times keep their order.
  std::map<std::pair<Clock::time_point, intptr_t>, Task> timers;
  std::unordered_map<intptr_t, Clock::time_point> due;
  intptr_t nextId = 1;
  bool stopping = false;
};

thread_local const State* currentEngine = nullptr;

void work(std::shared_ptr<State> s) {
  currentEngine = s.get();
  std::unique_lock lock(s->mu);
  while (!s->stopping) {
    Task task;
    auto first = s->timers.begin();
    const bool timerDue = first != s->timers.end() && first->first.first <= Clock::now();
    // A due timer goes before the queue, or closures that keep queueing more would starve it.
    if (timerDue) {
      task = std::move(first->second);
      s->due.erase(first->first.second);
      s->timers.erase(first);
    } else if (!s->ready.empty()) {
      task = std::move(s->ready.front());
      s->ready.pop_front();
    } else if (first != s->timers.end()) {
      s->wake.wait_until(lock, first->first.first);
      continue;
    } else {
      s->wake.wait(lock);
      continue;
    }
    // While this thread is busy, another must watch what is left: the next timer may come due
    // before this task ends, and the task may wait for it.
    if (!s->ready.empty() || !s->timers.empty()) s->wake.notify_one();
    lock.unlock();
    // A closure may schedule more, and what it holds may too as it goes: both outside the lock.
    task();
    task = nullptr;
    lock.lock();
  }
}

class SmallEventEngine final : public ee::EventEngine {
 public:
  explicit SmallEventEngine(int threads) : state_(std::make_shared<State>()) {
    threads_.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back(work, state_);
  }

  ~SmallEventEngine() override {
    std::deque<Task> ready;
    std::map<std::pair<Clock::time_point, intptr_t>, Task> timers;
    {
      std::lock_guard lock(state_->mu);
      state_->stopping = true;
      ready.swap(state_->ready);
      timers.swap(state_->timers);
      state_->due.clear();
    }
    state_->wake.notify_all();
    // The last reference may go in one of the engine's own closures: that thread ends by itself.
    for (auto& t : threads_) {
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
      } else {
        t.join();
      }
    }
  }

  bool IsWorkerThread() override { return currentEngine == state_.get(); }

  void Run(Closure* closure) override {
    Run([closure] { closure->Run(); });
  }
  // The wake-up goes out under the lock: the closure may end the engine as soon as the lock is
  // released, and nothing of it may be touched after.
  void Run(Task closure) override {
    std::lock_guard lock(state_->mu);
    state_->ready.push_back(std::move(closure));
    state_->wake.notify_one();
  }

  TaskHandle RunAfter(Duration when, Closure* closure) override {
    return RunAfter(when, [closure] { closure->Run(); });
  }
  TaskHandle RunAfter(Duration when, Task closure) override {
    // A delay past any run of the program (gRPC's "never" among them) is a century, so that
    // adding it to the clock cannot overflow into the past.
    constexpr Duration kFar = std::chrono::hours(24 * 365 * 100);
    const auto at =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::min(when, kFar));
    std::lock_guard lock(state_->mu);
    const intptr_t id = state_->nextId++;
    auto it = state_->timers.emplace(std::make_pair(at, id), std::move(closure)).first;
    state_->due.emplace(id, at);
    // Only a timer due before every other one changes how long a waiting thread sleeps.
    if (it == state_->timers.begin()) state_->wake.notify_all();
    return TaskHandle{{id, 0}};
  }

  bool Cancel(TaskHandle handle) override {
    Task cancelled;
    std::lock_guard lock(state_->mu);
    auto it = state_->due.find(handle.keys[0]);
    if (it == state_->due.end()) return false;  // ran, running, or never a timer
    auto timer = state_->timers.find(std::make_pair(it->second, it->first));
    cancelled = std::move(timer->second);
    state_->timers.erase(timer);
    state_->due.erase(it);
    return true;
  }

  // The host's server does its I/O through gRPC's own pollers; it never asks the engine for a
  // listener, a connection or a resolver.
  absl::StatusOr<std::unique_ptr<Listener>> CreateListener(
      Listener::AcceptCallback, absl::AnyInvocable<void(absl::Status)>, const ee::EndpointConfig&,
      std::unique_ptr<ee::MemoryAllocatorFactory>) override {
    return absl::UnimplementedError("the plugin host's event engine makes no listeners");
  }
  ConnectionHandle Connect(OnConnectCallback on_connect, const ResolvedAddress&,
                           const ee::EndpointConfig&, ee::MemoryAllocator, Duration) override {
    Run([cb = std::move(on_connect)]() mutable {
      cb(absl::UnimplementedError("the plugin host's event engine makes no connections"));
    });
    return ConnectionHandle{{0, 0}};
  }
  bool CancelConnect(ConnectionHandle) override { return false; }
  std::unique_ptr<DNSResolver> GetDNSResolver(const DNSResolver::ResolverOptions&) override {
    return nullptr;
  }

 private:
  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<grpc_event_engine::experimental::EventEngine> makeSmallEventEngine(int threads) {
  return std::make_unique<SmallEventEngine>(threads < 1 ? 1 : threads);
}

}  // namespace sdk::plugin
