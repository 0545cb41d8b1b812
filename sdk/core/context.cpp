#include "sdk/core/context.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

namespace sdk::core {

class Sleeper {
 public:
  void wake() {
    {
      std::lock_guard l(m);
      woken = true;
    }
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
};

// Guarded by mu: done, err, callbacks, nextId. Immutable after construction: parent, deadline,
// clock.
struct ContextState {
  std::shared_ptr<ContextState> parent;
  // Of a child made by withoutCancel (which has no parent): where its values come from.
  std::shared_ptr<ContextState> valuesFrom;
  std::optional<TimePoint> deadline;  // own deadline only
  std::shared_ptr<Clock> clock;
  bool cancellable = false;
  const void* key = nullptr;  // set once before the state is shared
  std::shared_ptr<const void> value;

  mutable std::mutex mu;
  // Held while callbacks run, so that a Subscription's destructor can wait out a callback in
  // flight; recursive because a callback may drop a subscription of its own context.
  std::recursive_mutex running;
  bool done = false;
  std::optional<Error> err;
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t nextId = 1;
  // Keeps the parent subscription alive for the life of this state.
  std::unique_ptr<Context::Subscription> parentSub;

  void finish(Error why) {
    std::lock_guard run(running);
    std::map<uint64_t, std::function<void()>> cbs;
    {
      std::lock_guard l(mu);
      if (done) return;
      done = true;
      err = std::move(why);
      cbs.swap(callbacks);
    }
    for (auto& [id, f] : cbs) f();
  }
};

namespace {

class RealClock : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  bool sleepUntil(Sleeper& s, TimePoint until) override {
    std::unique_lock l(s.m);
    s.cv.wait_until(l, until, [&] { return s.woken; });
    return !s.woken;
  }
};

static_assert(std::is_same_v<TimePoint::duration, Duration>);

// t + d, or none when the sum passes the end of the clock's range: a deadline that far away is
// no deadline. A sum before the start of the range is its start, long past.
std::optional<TimePoint> later(TimePoint t, Duration d) {
  Duration::rep sum;
  if (!__builtin_add_overflow(t.time_since_epoch().count(), d.count(), &sum)) {
    return TimePoint(Duration(sum));
  }
  if (d.count() > 0) return std::nullopt;
  return TimePoint::min();
}

std::optional<TimePoint> effectiveDeadline(const ContextState* s) {
  std::optional<TimePoint> d;
  for (; s != nullptr; s = s->parent.get()) {
    if (s->deadline && (!d || *s->deadline < *d)) d = s->deadline;
  }
  return d;
}

}  // namespace

std::shared_ptr<Clock> Clock::real() {
  static std::shared_ptr<Clock> c = std::make_shared<RealClock>();
  return c;
}

Context Context::background() {
  static std::shared_ptr<ContextState> root = [] {
    auto s = std::make_shared<ContextState>();
    s->clock = Clock::real();
    return s;
  }();
  return Context(root);
}

Error canceledError() { return Error::typed(ContextError(ContextError::Kind::Canceled)); }
Error deadlineExceededError() {
  return Error::typed(ContextError(ContextError::Kind::DeadlineExceeded));
}

bool isCanceled(const Error& err) {
  auto* c = errorAs<ContextError>(err);
  return c != nullptr && c->kind == ContextError::Kind::Canceled;
}

bool isDeadlineExceeded(const Error& err) {
  auto* c = errorAs<ContextError>(err);
  return c != nullptr && c->kind == ContextError::Kind::DeadlineExceeded;
}

bool Context::done() const { return err().has_value(); }

std::optional<Error> Context::err() const {
  for (const ContextState* s = s_.get(); s != nullptr; s = s->parent.get()) {
    std::lock_guard l(s->mu);
    if (s->done) return s->err;
  }
  if (auto d = effectiveDeadline(s_.get()); d && s_->clock->now() >= *d) {
    return deadlineExceededError();
  }
  return std::nullopt;
}

std::optional<TimePoint> Context::deadline() const { return effectiveDeadline(s_.get()); }

std::optional<Duration> Context::remaining() const {
  auto d = deadline();
  if (!d) return std::nullopt;
  Duration::rep left;
  if (__builtin_sub_overflow(d->time_since_epoch().count(), now().time_since_epoch().count(),
                             &left)) {
    return *d < now() ? Duration::min() : Duration::max();
  }
  return Duration(left);
}

TimePoint Context::now() const { return s_->clock->now(); }
const std::shared_ptr<Clock>& Context::clock() const { return s_->clock; }

bool Context::sleepFor(Duration d) const {
  if (done()) return false;
  auto until = later(now(), d);
  Sleeper sl;
  auto sub = onDone([&sl] { sl.wake(); });
  auto dl = deadline();
  bool deadlineFirst = dl && (!until || *dl < *until);
  if (!dl && !until) {
    // Longer than the clock can count: only the end of the context ends the sleep.
    std::unique_lock l(sl.m);
    sl.cv.wait(l, [&] { return sl.woken; });
    return false;
  }
  bool reached = s_->clock->sleepUntil(sl, deadlineFirst ? *dl : *until);
  if (!reached) return false;
  return !deadlineFirst && !done();
}

void Context::wait() const {
  Sleeper sl;
  auto sub = onDone([&sl] { sl.wake(); });
  for (;;) {
    if (done()) return;
    auto dl = deadline();
    if (dl) {
      s_->clock->sleepUntil(sl, *dl);
    } else {
      std::unique_lock l(sl.m);
      sl.cv.wait(l, [&] { return sl.woken; });
    }
  }
}

std::unique_ptr<Context::Subscription> Context::onDone(std::function<void()> f) const {
  // Register on every cancellable state in the chain; the nearest one is enough because
  // children subscribe to their parents, so a cancelled ancestor finishes its descendants.
  ContextState* target = nullptr;
  for (ContextState* s = s_.get(); s != nullptr; s = s->parent.get()) {
    if (s->cancellable) {
      target = s;
      break;
    }
  }
  if (target == nullptr) {
    if (done()) f();
    return std::make_unique<Subscription>(nullptr, 0);
  }
  uint64_t id;
  {
    std::lock_guard l(target->mu);
    if (!target->done) {
      id = target->nextId++;
      target->callbacks.emplace(id, std::move(f));
      return std::make_unique<Subscription>(std::shared_ptr<ContextState>(s_, target), id);
    }
  }
  f();
  return std::make_unique<Subscription>(nullptr, 0);
}

Context::Subscription::~Subscription() {
  if (!s_) return;
  {
    std::lock_guard l(s_->mu);
    s_->callbacks.erase(id_);
  }
  std::lock_guard wait(s_->running);
}

static Context::WithCancel makeChild(const Context& parent,
                                     std::shared_ptr<ContextState> parentState,
                                     std::optional<TimePoint> deadline) {
  auto s = std::make_shared<ContextState>();
  s->parent = parentState;
  s->clock = parent.clock();
  s->deadline = deadline;
  s->cancellable = true;
  std::weak_ptr<ContextState> weak = s;
  s->parentSub = parent.onDone([weak] {
    if (auto p = weak.lock()) p->finish(canceledError());
  });
  Context child(s);
  // A parent that ended by its deadline ends the child the same way: err() reports it.
  CancelFunc cancel = [weak] {
    if (auto p = weak.lock()) p->finish(canceledError());
  };
  return {child, cancel};
}

Context::WithCancel Context::withCancel(const Context& parent) {
  return makeChild(parent, parent.s_, std::nullopt);
}

Context::WithCancel Context::withDeadline(const Context& parent, TimePoint deadline) {
  return makeChild(parent, parent.s_, deadline);
}

Context::WithCancel Context::withTimeout(const Context& parent, Duration timeout) {
  return makeChild(parent, parent.s_, later(parent.now(), timeout));
}

Context Context::withClock(const Context& parent, std::shared_ptr<Clock> clock) {
  auto wc = makeChild(parent, parent.s_, std::nullopt);
  // The clock is immutable once others see the state; this child is not shared yet.
  wc.ctx.s_->clock = std::move(clock);
  return wc.ctx;
}

Context Context::withValue(const Context& parent, const void* key,
                           std::shared_ptr<const void> value) {
  auto wc = makeChild(parent, parent.s_, std::nullopt);
  wc.ctx.s_->key = key;
  wc.ctx.s_->value = std::move(value);
  return wc.ctx;
}

Context Context::withoutCancel(const Context& parent) {
  auto s = std::make_shared<ContextState>();
  s->valuesFrom = parent.s_;
  s->clock = parent.clock();
  return Context(s);
}

const void* Context::value(const void* key) const {
  for (const ContextState* s = s_.get(); s != nullptr;
       s = s->parent ? s->parent.get() : s->valuesFrom.get()) {
    if (s->key == key && s->value) return s->value.get();
  }
  return nullptr;
}

// ---- FakeClock

struct FakeClock::Impl {
  mutable std::mutex mu;  // guards now, waiting
  std::condition_variable changed;
  TimePoint now;
  std::vector<std::pair<Sleeper*, TimePoint>> waiting;
  size_t pending() const;  // with mu held
};

FakeClock::FakeClock(TimePoint start) : impl_(std::make_unique<Impl>()) { impl_->now = start; }
FakeClock::~FakeClock() = default;

TimePoint FakeClock::now() const {
  std::lock_guard l(impl_->mu);
  return impl_->now;
}

bool FakeClock::sleepUntil(Sleeper& s, TimePoint until) {
  {
    std::lock_guard l(impl_->mu);
    if (impl_->now >= until) return true;
    impl_->waiting.emplace_back(&s, until);
  }
  impl_->changed.notify_all();
  bool reached = false;
  {
    // Polls in short real-time steps: advance() never touches a sleeper, so a sleeper can
    // leave at any moment without racing the clock.
    std::unique_lock l(s.m);
    while (!s.woken && !(reached = now() >= until)) {
      s.cv.wait_for(l, std::chrono::milliseconds(1));
    }
  }
  {
    std::lock_guard l(impl_->mu);
    auto& w = impl_->waiting;
    w.erase(std::remove_if(w.begin(), w.end(), [&](auto& p) { return p.first == &s; }), w.end());
  }
  impl_->changed.notify_all();
  return reached;
}

void FakeClock::advance(Duration d) {
  {
    std::lock_guard l(impl_->mu);
    impl_->now += d;
  }
  impl_->changed.notify_all();
}

size_t FakeClock::Impl::pending() const {
  // A sleeper whose time has come is already on its way out (it notices within a poll step, or
  // much later on a loaded machine): counting it would let a test move the clock on twice for
  // one sleep.
  return static_cast<size_t>(
      std::count_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.second > now; }));
}

bool FakeClock::waitForSleepers(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock l(impl_->mu);
  return impl_->changed.wait_for(l, timeout, [&] { return impl_->pending() >= n; });
}

size_t FakeClock::sleepers() const {
  std::lock_guard l(impl_->mu);
  return impl_->pending();
}

}  // namespace sdk::core
