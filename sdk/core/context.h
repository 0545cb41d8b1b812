#pragma once
// Context: the one way to cancel or bound work. A context is done when it, or any ancestor,
// is cancelled or past its deadline. Time comes from a Clock that a context inherits from its
// parent, so tests drive waits with a FakeClock instead of sleeping.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "sdk/core/error.h"

namespace sdk::core {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock;
struct ContextState;

// Texts of the two ways a context ends, as Go's context package words them.
inline constexpr const char* kContextCanceled = "context canceled";
inline constexpr const char* kDeadlineExceeded = "context deadline exceeded";

// The payload of the error a context ends with: callers tell the two ways apart by kind, never
// by text.
class ContextError : public ErrorPayload {
 public:
  enum class Kind { Canceled, DeadlineExceeded };
  explicit ContextError(Kind k) : kind(k) {}
  std::string message() const override {
    return kind == Kind::Canceled ? kContextCanceled : kDeadlineExceeded;
  }
  Kind kind;
};

// The errors with kContextCanceled and kDeadlineExceeded as their texts.
Error canceledError();
Error deadlineExceededError();
// True when err, or an error in its chain, is that end of a context.
bool isCanceled(const Error& err);
bool isDeadlineExceeded(const Error& err);

class Context {
 public:
  // The root: never done, real time.
  static Context background();

  bool done() const;
  // Why the context is done: kContextCanceled or kDeadlineExceeded; empty while not done.
  std::optional<Error> err() const;
  // The earliest deadline of this context and its ancestors.
  std::optional<TimePoint> deadline() const;
  // Time left until the deadline (none without one; zero or negative once passed).
  std::optional<Duration> remaining() const;
  TimePoint now() const;
  const std::shared_ptr<Clock>& clock() const;

  // Sleeps for d, or until the context is done. True when the whole duration passed.
  bool sleepFor(Duration d) const;
  // Blocks until the context is done (or forever for background).
  void wait() const;

  // Calls f once when the context is cancelled (at once if it already is done). Deadlines are
  // checked lazily and do not call f: bound blocking work with remaining() as well. The returned
  // handle unregisters f when destroyed; f never runs after that.
  class Subscription;
  [[nodiscard]] std::unique_ptr<Subscription> onDone(std::function<void()> f) const;

  // Children.
  struct WithCancel;
  static WithCancel withCancel(const Context& parent);
  static WithCancel withDeadline(const Context& parent, TimePoint deadline);
  // A timeout that takes the deadline past the clock's range sets none.
  static WithCancel withTimeout(const Context& parent, Duration timeout);
  // A child that reads time from clock (tests).
  static Context withClock(const Context& parent, std::shared_ptr<Clock> clock);
  // A child that carries value under key (an address owned by whoever defines the key);
  // value() finds the nearest one up the chain, or null.
  static Context withValue(const Context& parent, const void* key,
                           std::shared_ptr<const void> value);
  // A child that keeps parent's values and clock but neither its cancellation nor its
  // deadline: work that must run to its end once begun (bound it with a deadline of its own).
  static Context withoutCancel(const Context& parent);
  const void* value(const void* key) const;

  explicit Context(std::shared_ptr<ContextState> s) : s_(std::move(s)) {}

 private:
  std::shared_ptr<ContextState> s_;
};

// Cancels its context; safe to call many times and from any thread.
using CancelFunc = std::function<void()>;

struct Context::WithCancel {
  Context ctx;
  CancelFunc cancel;
};

class Context::Subscription {
 public:
  Subscription(std::shared_ptr<ContextState> s, uint64_t id) : s_(std::move(s)), id_(id) {}
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  std::shared_ptr<ContextState> s_;
  uint64_t id_;
};

// A sleeper wakes when the clock reaches its time or when woken (its context ended).
class Sleeper;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Blocks until now() >= until or s is woken. True when the time was reached.
  virtual bool sleepUntil(Sleeper& s, TimePoint until) = 0;
  static std::shared_ptr<Clock> real();
};

// Test clock: time moves only by advance(); sleepers wake when it reaches their time.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint{} + std::chrono::hours(1000));
  ~FakeClock() override;
  TimePoint now() const override;
  bool sleepUntil(Sleeper& s, TimePoint until) override;
  void advance(Duration d);
  // Blocks (in real time, bounded by timeout) until at least n sleepers wait on this clock for
  // a time it has not reached yet. The bound only ends a hang: it is far above any wait a
  // loaded machine makes.
  bool waitForSleepers(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sleepers waiting for a time the clock has not reached yet.
  size_t sleepers() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sdk::core
